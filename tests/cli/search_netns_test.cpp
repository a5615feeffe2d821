// mivuno-cli search run as a program inside this binary's private network namespace, against fake SSDP and
// mDNS responders: one push-ready line per device, whatever a device puts into its name.
#include "discovery/mdns_scan.h"
#include "discovery/ssdp_message.h"

#include "dns_builder.h"
#include "fake_device.h"
#include "fake_responder.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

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
                                {testing::flingAnswer("den", 127, 0, 0, 1, 8009, "Den\tTV")});
    std::istringstream printed(runCli("search --seconds 2"));
    std::set<std::string> lines;
    for (std::string line; std::getline(printed, line);) lines.insert(line);
    EXPECT_EQ(lines, (std::set<std::string>{
                         "upnp://127.0.0.1:8080/upnp/control/rendertransport1\tTV upnp://6.6.6.6:1/x",
                         "fling://127.0.0.1:8009\tDen TV"}));
}

}  // namespace
}  // namespace mivuno::discovery
