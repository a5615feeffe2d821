// Inside a private network namespace (multicast stays on its loopback): the window's Search lists what fake
// SSDP and mDNS responders announce, through the window's own ports, and closing the window ends the process
// at once while a Search and a media transfer are running.
#include "window_fixture.h"

#include "discovery/mdns_scan.h"
#include "discovery/ssdp_message.h"
#include "ui/icon.h"
#include "ui/static_controls.h"

#include "dns_builder.h"
#include "fake_device.h"
#include "fake_responder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace mivuno::app::test {
namespace {

class WindowSearch : public WindowTest {
  protected:
    void configure(MainWindowOptions& options) override {
        options.discovery.searchWindowMs = 1500;
        options.discovery.listenWindowMs = 1500;
        options.discovery.mdnsWindowMs = 1500;
        options.discovery.description = {1000, 1000};
    }
    std::shared_ptr<const ui::Icon> shownIcon() {
        return main().window().find<ui::StaticIcon>(ids::deviceIcon).icon();
    }
};

std::string descriptionXml(const std::string& name) {
    return "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device>"
           "<friendlyName>" +
           name +
           "</friendlyName><iconList><icon><mimetype>image/png</mimetype><url>/icon.png</url></icon></"
           "iconList>"
           "<serviceList><service><serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
           "<controlURL>/upnp/control/rendertransport1</controlURL></service></serviceList></device></root>";
}

TEST_F(WindowSearch, EmptiesTheListThenListsWhatAnswers) {
    discovery::testing::FakeDeviceBehaviour behaviour;
    behaviour.description = descriptionXml("Fake TV");
    behaviour.icon = pngBytes(Qt::blue);
    discovery::testing::FakeDevice device(behaviour);
    discovery::testing::FakeResponder ssdp(
        discovery::kSsdpGroup, discovery::kSsdpPort, true, false,
        {discovery::testing::answerFor("http://" + device.hostPort() + "/description.xml")});
    discovery::testing::FakeResponder mdns(
        discovery::kMdnsGroup, discovery::kMdnsPort, true, true,
        {discovery::testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den"),
         discovery::testing::castAnswer("tv", 127, 0, 0, 1, 8010, "aa11", "Wohnzimmer")});
    ASSERT_TRUE(ssdp.bound());
    ASSERT_TRUE(mdns.bound());

    addDevice({discovery::kFlingReceiver, "10.9.9.9", "10.9.9.9:8009", u"Old", nullptr});
    selectEntry(0);
    ASSERT_EQ(control(ids::deviceNameLabel).text(100), "Old");

    click(ids::searchButton);
    EXPECT_EQ(main().devices()->count(), 0);
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), ansi("投屏设备列表"));
    EXPECT_EQ(shownIcon()->image(), ui::loadIcon(kAppIcon)->image());
    EXPECT_FALSE(control(ids::searchButton).isEnabled());

    auto& list = *main().devices();
    auto described = [&](int index) {
        auto record = list.recordAt(index);
        return record && record->snapshot().icon;
    };
    // The button comes back when the search time is over; by then all three devices answered.
    EXPECT_TRUE(ui::test::turnEventsUntil(
        [&] {
            return control(ids::searchButton).isEnabled() && list.count() == 3 &&
                   described(list.findPrefix(device.hostPort())) &&
                   list.recordAt(list.findPrefix("127.0.0.1:8009")) &&
                   list.recordAt(list.findPrefix("127.0.0.1:8010"));
        },
        8000));
    ASSERT_TRUE(discoveryEnded());  // so that no fake peer goes away under a thread

    selectEntry(list.findPrefix(device.hostPort()));
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "Fake TV");
    ASSERT_TRUE(shownIcon());
    EXPECT_EQ(shownIcon()->image().pixelColor(24, 24), QColor(Qt::blue));
    selectEntry(list.findPrefix("127.0.0.1:8009"));
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "Den");
    EXPECT_EQ(shownIcon()->image(), ui::loadIcon(kFlingIcon)->image());
    selectEntry(list.findPrefix("127.0.0.1:8010"));
    EXPECT_EQ(control(ids::deviceNameLabel).text(100), "Wohnzimmer");
    EXPECT_EQ(shownIcon()->image(), ui::loadIcon(kCastReceiverIcon)->image());
    EXPECT_NE(ui::loadIcon(kCastReceiverIcon)->image(), ui::loadIcon(kFlingIcon)->image());
    EXPECT_TRUE(boxes_.empty());
}

// A Search whose windows and description time-outs are far longer than the test runs.
class WindowSearchLong : public WindowSearch {
  protected:
    void configure(MainWindowOptions& options) override {
        options.discovery.searchWindowMs = 60'000;
        options.discovery.listenWindowMs = 60'000;
        options.discovery.mdnsWindowMs = 60'000;
        options.discovery.description = {60'000, 60'000};
    }
};

// Closing the window while a description thread waits on a device that never answers ends the window at
// once: every discovery thread leaves its call at the stop and is joined.
TEST_F(WindowSearchLong, ClosingWhileADescriptionWaitsOnASilentDeviceEndsTheWindowAtOnce) {
    discovery::testing::FakeDeviceBehaviour behaviour;
    behaviour.silent = true;
    discovery::testing::FakeDevice device(behaviour);
    discovery::testing::FakeResponder ssdp(
        discovery::kSsdpGroup, discovery::kSsdpPort, true, false,
        {discovery::testing::answerFor("http://" + device.hostPort() + "/description.xml")});
    ASSERT_TRUE(ssdp.bound());
    click(ids::searchButton);
    ASSERT_TRUE(ui::test::turnEventsUntil([&] { return !device.requests().empty(); }, 8000));
    EXPECT_FALSE(control(ids::searchButton).isEnabled());
    const auto start = std::chrono::steady_clock::now();
    window_.reset();
    // A bound far below the windows and time-outs of the Search: the window did not wait for them.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// Runs the close probe (the real entry, see close_probe.cpp) and waits a bounded time for it to end.
struct ProbeEnd {
    bool ended = false;
    int status = -1;
    std::string output;
};

ProbeEnd runCloseProbe(const std::string& mediaFile, const std::string& outputFile, int limitMs) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::string probe = MIVUNO_CLOSE_PROBE;
    std::vector<char*> argv = {probe.data(), const_cast<char*>(mediaFile.c_str()), nullptr};
    pid_t pid = -1;
    ProbeEnd end;
    const int spawned = posix_spawn(&pid, probe.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return end;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (waitpid(pid, &end.status, WNOHANG) == pid) {
            end.ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!end.ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &end.status, 0);
    }
    std::ifstream in(outputFile);
    std::stringstream text;
    text << in.rdbuf();
    end.output = text.str();
    return end;
}

TEST_F(WindowSearch, ClosingEndsTheProcessAtOnceWithSearchAndTransferRunning) {
    // Larger than a socket's buffers many times over, so the transfer cannot finish while the client waits.
    const std::filesystem::path media = dir_ / "big.mp4";
    { std::ofstream(media, std::ios::binary).put('x'); }
    std::filesystem::resize_file(media, 256u << 20);
    // The Search's listen thread would run 30 s: the process must not wait for it, nor for the transfer.
    const ProbeEnd end = runCloseProbe(media.string(), (dir_ / "probe.out").string(), 10000);
    ASSERT_TRUE(end.ended) << end.output;
    EXPECT_TRUE(WIFEXITED(end.status)) << end.output;
    EXPECT_EQ(WEXITSTATUS(end.status), 0) << end.output;
    EXPECT_NE(end.output.find("search running\ntransfer running\nclosing\n"), std::string::npos)
        << end.output;
}

}  // namespace
}  // namespace mivuno::app::test
