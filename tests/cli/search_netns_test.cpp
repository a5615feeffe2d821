// mivuno-cli search run as a program inside this binary's private network namespace, against fake SSDP and
// mDNS responders: one push-ready line per device, whatever a device puts into its name (its control
// characters shown as escapes).
#include "discovery/mdns_scan.h"
#include "discovery/ssdp_message.h"

#include "dns_builder.h"
#include "fake_device.h"
#include "fake_responder.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <thread>

namespace mivuno::discovery {
namespace {

std::string runCli(const std::string& args) {
    std::string out;
    FILE* pipe = ::popen((std::string(MIVUNO_CLI) + " " + args + " 2>/dev/null").c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

TEST(CliSearch, PrintsOneLinePerDevice) {
    testing::FakeDeviceBehaviour b;
    b.description = testing::fixture("gmediarender_description.xml");
    b.description.replace(b.description.find("Mivuno Test Renderer"), 20, "TV\nupnp://6.6.6.6:1/x");
    testing::FakeDevice device(b, 8080);
    testing::FakeResponder ssdp(kSsdpGroup, kSsdpPort, true, false,
                                {testing::answerFor("http://127.0.0.1:8080/description.xml")});
    testing::FakeResponder mdns(kMdnsGroup, kMdnsPort, true, true,
                                {testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den\tTV\x1b[2J"),
                                 testing::castAnswer("tv", 127, 0, 0, 1, 8010, "aa11", "Küche\nTV"),
                                 testing::castAnswer("tv", 127, 0, 0, 1, 8010, "aa11", "Küche\nTV")});
    std::istringstream printed(runCli("search --seconds 2"));
    std::set<std::string> lines;
    int count = 0;
    for (std::string line; std::getline(printed, line); ++count) lines.insert(line);
    EXPECT_EQ(count, 3);  // the receiver that answers twice is one line
    EXPECT_EQ(lines, (std::set<std::string>{
                         "upnp://127.0.0.1:8080/upnp/control/rendertransport1\tTV\\nupnp://6.6.6.6:1/x",
                         "fling://127.0.0.1:8009\tDen\\tTV\\x1b[2J", "cast://127.0.0.1:8010\tKüche\\nTV"}));
}

// --host sends one unicast M-SEARCH to that address (nothing to the groups) and lists what answers; a host
// that does not answer is exit 3 with a message.
TEST(CliSearch, HostAsksOneDeviceByItsAddress) {
    testing::FakeDeviceBehaviour b;
    b.description = testing::fixture("gmediarender_description.xml");
    testing::FakeDevice device(b, 8080);
    platform::Socket ssdp = platform::udpSocket();
    ASSERT_TRUE(platform::bindTo(ssdp, "127.0.0.1", 0));
    platform::setReceiveTimeout(ssdp, 100);
    const std::string target = "127.0.0.1:" + std::to_string(platform::localPort(ssdp));
    std::atomic<int> searches{0};
    std::atomic<bool> stopping{false};
    std::thread responder([&] {
        char buffer[2048];
        for (int i = 0; i < 100 && !stopping.load(); ++i) {  // at most 10 s
            std::string from;
            std::uint16_t fromPort = 0;
            const auto got = platform::receiveDatagram(ssdp, buffer, sizeof buffer, &from, &fromPort);
            if (!got.ok() || std::string_view(buffer, got.bytes) != unicastSearchRequest(target)) continue;
            ++searches;
            const std::string answer = testing::answerFor("http://127.0.0.1:8080/description.xml");
            platform::sendDatagram(ssdp, answer.data(), answer.size(), from, fromPort);
        }
    });
    const std::string printed = runCli("search --seconds 1 --host " + target);
    stopping.exchange(true);
    responder.join();
    // One line: the device and its name (the name's length is the record's business, not checked here).
    EXPECT_EQ(printed.rfind("upnp://127.0.0.1:8080/upnp/control/rendertransport1\tMivuno Test Render", 0), 0u)
        << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1);
    EXPECT_EQ(searches.load(), 3);  // sent three times

    const std::string silent = "127.0.0.9:" + std::to_string(platform::localPort(ssdp));
    const int status = std::system(
        (std::string(MIVUNO_CLI) + " search --seconds 1 --host " + silent + " >/dev/null 2>&1").c_str());
    EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
}  // namespace mivuno::discovery
