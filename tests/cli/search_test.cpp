// mivuno-cli run as a program: the search verb's usage errors (no network is touched) and push http://
// against a loopback fake device that serves a description and records the requests that follow it.
#include "fake_device.h"
#include "fixtures.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <string>

namespace mivuno::discovery {
namespace {

int runCli(const std::string& args) {
    const std::string command = std::string(MIVUNO_CLI) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(CliSearch, UsageErrors) {
    for (const char* args :
         {"search --seconds 0", "search --seconds", "search --seconds 5x", "search extra", "search --host",
          "search --host tv.local", "search --host 10.0.0.1:0", "search --host 10.0.0.1 --host 10.0.0.2",
          "push http://tv.local:80/d.xml http://a/b", "push http://10.0.0.1:80 http://a/b",
          "push 'http://10.0.0.1:80/a b' http://a/b"})
        EXPECT_EQ(runCli(args), 2) << args;
}

TEST(CliPush, ThroughTheDescription) {
    testing::FakeDeviceBehaviour b;
    b.description = testing::fixture("gmediarender_description.xml");
    testing::FakeDevice device(b);
    // The fake answers every POST with 404: Stop takes any answer, a SetAVTransportURI answered so is a
    // failure (exit 1) and no Play follows.
    EXPECT_EQ(runCli("push http://" + device.hostPort() + "/description.xml http://10.0.0.2/v.mp4"), 1);
    const auto requests = device.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].substr(0, 25), "GET /description.xml HTTP");
    EXPECT_EQ(requests[1].substr(0, 37), "POST /upnp/control/rendertransport1 H");
    EXPECT_NE(requests[1].find("#Stop\""), std::string::npos);
    EXPECT_NE(requests[2].find("#SetAVTransportURI\""), std::string::npos);

    testing::FakeDeviceBehaviour none;
    none.description = "<root><friendlyName>No transport</friendlyName></root>";
    testing::FakeDevice other(none);
    EXPECT_EQ(runCli("push http://" + other.hostPort() + "/description.xml http://10.0.0.2/v.mp4"), 1);
    EXPECT_EQ(other.requests().size(), 1u);
}

}  // namespace
}  // namespace mivuno::discovery
