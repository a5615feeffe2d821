// mivuno-cli push through the bridge, end to end on loopback: a strict television that lists only video/mpeg
// and video/mp4 (and refuses anything else with 714, HLS included) gets a live HLS and an MKV with AC3; it
// fetches the bridge's stream, whose bytes are judged through the FFmpeg libraries; SIGTERM ends the serving.
// Hostile playlists end mivuno-cli probe, and a push through the bridge, with the words of the bound they
// pass.
#include "child_process.h"
#include "media_fixtures.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace mt = mivuno::mediatest;
using mivuno::testkit::ChildProcess;

namespace {

struct Peer {
    explicit Peer(std::vector<std::string> argv) : child(argv) {
        if (const auto line = child.readLine(10000)) port = *line;
    }
    ChildProcess child;
    std::string port;
};

// Waits (bounded) for the television to have fetched the whole stream: its marker file.
bool waitForFile(const std::string& path, int limitMs) {
    return mivuno::testkit::waitUntil([&] { return std::filesystem::exists(path); }, limitMs);
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

struct Pushed {
    int exit = -1;
    std::string err;
    std::string bytes;
};

Pushed push(const std::string& source, const std::string& name) {
    Pushed out;
    const std::string saved = mt::fixtures().folder + "/" + name;
    Peer tv({"python3", MIVUNO_FAKE_TV, "--save", saved});
    if (tv.port.empty()) return out;
    const std::string errFile = saved + ".err";
    ChildProcess cli({"bash", "-c",
                      std::string("exec ") + MIVUNO_CLI + " push http://127.0.0.1:" + tv.port +
                          "/description.xml '" + source + "' 2>'" + errFile + "'"});
    const bool fetched = waitForFile(saved + ".done", 30000);
    cli.signal(SIGTERM);
    const auto status = cli.wait(10000);
    out.exit = status ? *status : -1;
    out.err = readAll(errFile);
    if (fetched) out.bytes = readAll(saved);
    return out;
}

}  // namespace

TEST(MediaPushBridge, StrictTelevisionGetsTheHlsAndTheMkvAsMpegTs) {
    if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    Peer hls({"python3", MIVUNO_HLS_SERVER, mt::fixtures().hlsFolder});
    ASSERT_FALSE(hls.port.empty());

    const Pushed live = push("http://127.0.0.1:" + hls.port + "/live.m3u8", "tv_live.ts");
    EXPECT_EQ(live.exit, 0) << live.err;
    EXPECT_NE(live.err.find("via relay: video h264 copied, audio aac copied"), std::string::npos) << live.err;
    const mt::Judged j = mt::judge(live.bytes, "tv_live_judged.ts");
    ASSERT_TRUE(j.opened) << live.err;
    EXPECT_EQ(j.format, "mpegts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_TRUE(j.continuous);
    std::vector<std::string> segments;
    for (int k = 0; k < 6; ++k)
        segments.push_back(mt::fixtures().hlsFolder + "/seg" + std::to_string(k) + ".ts");
    // The probe before the push moved the live window on: the stream begins at a later segment, and from
    // there holds every one in order.
    const std::vector<std::string> all = mt::sourceVideoNals(segments);
    ASSERT_FALSE(j.videoNals.empty());
    const auto from = std::find(all.begin(), all.end(), j.videoNals.front());
    ASSERT_NE(from, all.end());
    EXPECT_LT(from - all.begin(), static_cast<std::ptrdiff_t>(all.size() / 2));
    EXPECT_TRUE(mt::sameNals(j.videoNals, std::vector<std::string>(from, all.end())));

    const Pushed file = push(mt::fixtures().mkvH264Ac3, "tv_file.ts");
    EXPECT_EQ(file.exit, 0) << file.err;
    EXPECT_NE(file.err.find("via transcode: video h264 copied, audio ac3\u2192aac"), std::string::npos)
        << file.err;
    const mt::Judged k = mt::judge(file.bytes, "tv_file_judged.ts");
    ASSERT_TRUE(k.opened) << file.err;
    EXPECT_EQ(k.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(k.decodeErrors, 0);
    EXPECT_TRUE(mt::sameNals(k.videoNals, mt::sourceVideoNals({mt::fixtures().mkvH264Ac3})));
}

// Each line is what the tool prints for a source that passes a bound of the fetch guard; the exit is 1
// (failed).
TEST(MediaPushBridge, HostilePlaylistsAreNamedByTheBoundTheyPass) {
    if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    Peer hls({"python3", MIVUNO_HLS_SERVER, mt::fixtures().hlsFolder});
    ASSERT_FALSE(hls.port.empty());
    Peer tv({"python3", MIVUNO_FAKE_TV, "--save", mt::fixtures().folder + "/tv_hostile.ts"});
    ASSERT_FALSE(tv.port.empty());
    struct Case {
        const char* path;
        const char* words;
    };
    const std::vector<Case> cases = {
        {"variants.m3u8", "too many variants"},
        {"endless.m3u8", "playlist too large"},
        {"loop.m3u8", "playlist loop"},
        {"deadmaster.m3u8", "too many requests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const std::string source = "http://127.0.0.1:" + hls.port + "/" + c.path;
        ChildProcess probe(
            {"bash", "-c", std::string("exec ") + MIVUNO_CLI + " probe '" + source + "' 2>&1"});
        EXPECT_EQ(probe.readAll(30000), "mivuno-cli probe: " + source + ": " + c.words + "\n");
        EXPECT_EQ(probe.wait(10000), 1);
        ChildProcess push({"bash", "-c",
                           std::string("exec ") + MIVUNO_CLI + " push http://127.0.0.1:" + tv.port +
                               "/description.xml '" + source + "' --via relay 2>&1"});
        // after the line that names the device
        const std::string pushed = push.readAll(30000);
        const std::string last = "\nmivuno-cli push: " + source + ": " + c.words + "\n";
        EXPECT_TRUE(pushed.size() > last.size() &&
                    pushed.compare(pushed.size() - last.size(), last.size(), last) == 0)
            << pushed;
        EXPECT_EQ(push.wait(10000), 1);
    }
}
