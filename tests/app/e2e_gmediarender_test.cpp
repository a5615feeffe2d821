// End to end beside a real renderer: run inside tests/support/gmediarender-netns (the client's namespace),
// the window (offscreen) searches, finds gmediarender, selects it, pushes a local file, and gmediarender
// fetches it from our media server and plays it.
#include "window_fixture.h"

#include "ui/list_box.h"

#include "test_kit.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace mivuno::app::test {
namespace {

std::string env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The renderer's own answer to GetTransportInfo (PLAYING, STOPPED, ...); empty when it does not answer.
std::string transportState() {
    const std::string command = std::string(MIVUNO_SOURCE_DIR) + "/tests/support/upnp-transport-state " +
                                env("GMR_HOSTPORT") + " " + env("GMR_CONTROL_PATH");
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char line[64];
        while (std::fgets(line, sizeof line, pipe)) out += line;
        pclose(pipe);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class EndToEnd : public WindowTest {
  protected:
    void SetUp() override {
        if (env("GMR_HOSTPORT").empty()) MIVUNO_SKIP_OR_FAIL("runs inside tests/support/gmediarender-netns");
        WindowTest::SetUp();
    }
    void configure(MainWindowOptions& options) override {
        // The real cast library and the namespace's own addresses.
        options.devicePorts = nullptr;
        options.localAddresses = nullptr;
        options.discovery.listenWindowMs = 5000;
    }
};

TEST_F(EndToEnd, PushedLocalFileIsFetchedAndPlayed) {
    // A ten-second clip whose name needs percent-encoding.
    const std::string clip = (dir_ / "clip 片.mp4").string();
    const std::string make =
        "ffmpeg -nostdin -hide_banner -loglevel error -f lavfi "
        "-i testsrc=duration=10:size=160x120:rate=10 -c:v libvpx-vp9 -pix_fmt yuv420p "
        "-f mp4 '" +
        clip + "'";
    ASSERT_EQ(std::system(make.c_str()), 0);
    EXPECT_EQ(main().currentServerAddress(), env("GMR_CLIENT_IP"));

    click(ids::searchButton);
    auto& list = *main().devices();
    const std::string hostPort = env("GMR_HOSTPORT");
    auto described = [&] {
        const int index = list.findPrefix(hostPort);
        auto record = index < 0 ? nullptr : list.recordAt(index);
        return record && !discovery::fieldText(record->snapshot().controlPath).empty() &&
               !discovery::fieldText(record->snapshot().friendlyName).empty();
    };
    ASSERT_TRUE(ui::test::turnEventsUntil(described, 15000)) << "the renderer was not found";
    selectEntry(list.findPrefix(hostPort));
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), env("GMR_FRIENDLY_NAME"));
    EXPECT_EQ(control(ids::addressLabel).text(100), env("GMR_CLIENT_IP"));

    answerOpenDialogs(std::vector<std::string>{clip});
    click(ids::localButton);
    ASSERT_FALSE(control(ids::addressEdit).isEnabled());
    ASSERT_TRUE(push());
    EXPECT_TRUE(boxes_.empty()) << (boxes_.empty() ? "" : boxes_[0].text);

    // Play is taken at once, whatever the renderer can fetch. The clip's length and a position that moves on
    // come only from the clip itself, fetched from our server and played in real time.
    const std::string address = "http://" + env("GMR_CLIENT_IP") + ":" +
                                std::to_string(server::mediaServerPort(main().mediaServer())) +
                                "/clip%20%E7%89%87.mp4";
    auto logged = [&](const std::string& line) {
        return ui::test::turnEventsUntil(
            [&] { return fileText(env("GMR_LOG")).find(line) != std::string::npos; }, 10000);
    };
    EXPECT_TRUE(logged("CurrentTrackURI: " + address)) << "the renderer was not given " << address;
    EXPECT_TRUE(logged("CurrentTrackDuration: 0:00:10")) << "the renderer did not read the clip";
    EXPECT_TRUE(logged("RelativeTimePosition: 0:00:01")) << "the renderer did not play the clip";
    EXPECT_EQ(transportState(), "PLAYING");
    if (HasFailure()) std::fprintf(stderr, "%s\n", fileText(env("GMR_LOG")).c_str());
}

}  // namespace
}  // namespace mivuno::app::test
