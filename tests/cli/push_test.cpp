// mivuno-cli push run as a program against the loopback fakes: exit status, stderr and what the device gets.
#include "cast/whisperlink_message.h"
#include "fake_peers.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include "cli_run.h"

using namespace mivuno;
using cast::testing::FakeReceiver;
using cast::testing::FakeRenderer;
using cast::testing::RendererBehaviour;
using clitest::CliRun;
using clitest::runCli;

namespace {

std::uint16_t closedPort() {
    platform::Socket s = platform::tcpSocket();
    platform::bindTo(s, "127.0.0.1", 0);
    return platform::localPort(s);
}

}  // namespace

TEST(CliPush, UsageErrors) {
    const std::vector<std::vector<std::string>> cases = {
        {"push"},
        {"push", "upnp://127.0.0.1:80/ctl"},
        {"push", "ftp://127.0.0.1:80/x", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:80", "http://a/b.mp4"},
        {"push", "upnp://127.1:80/ctl", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:0/ctl", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:65536/ctl", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:80/" + std::string(2048, 'c'), "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:80/ctl", "http://a/b.mp4", "--wait", "0"},
        {"push", "upnp://127.0.0.1:80/ctl", "http://a/b.mp4", "--bogus"},
        {"push", "upnp://127.0.0.1:80/ctl", "http://a/b.mp4", "--subtitles", "/tmp/x.srt"},
        {"push", "fling://127.0.0.1:80/path", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:80/ctl", "http://" + std::string(2541, 'a')},
    };
    for (const auto& args : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << args.back();
        EXPECT_NE(run.err.find("usage:\n  mivuno-cli push DEVICE ADDRESS|FILE"), std::string::npos)
            << run.err;
    }
}

TEST(CliPush, UpnpPushSendsTheAddressAsUtf8) {
    FakeRenderer fake({});
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    const std::string utf8 = "http://127.0.0.1:8080/电影 1.mp4?a=1&b=2";
    const CliRun run =
        runCli({"push", "upnp://" + host + "/upnp/control/rendertransport1", utf8, "--no-wait"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    fake.stop();
    const auto got = fake.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[1].bytes.find("<CurrentURI>http://127.0.0.1:8080/电影 1.mp4?a=1&amp;b=2</CurrentURI>"),
              std::string::npos)
        << got[1].bytes;
    EXPECT_NE(got[1].bytes.find("&lt;dc:title&gt;电影 1.mp4&lt;/dc:title&gt;"), std::string::npos);
    EXPECT_NE(got[1].bytes.find("http-get:*:video/mp4:"), std::string::npos);
}

TEST(CliPush, UpnpFailuresExitOne) {
    FakeRenderer closesOnStop({.answerStop = false});
    CliRun run = runCli(
        {"push", "upnp://127.0.0.1:" + std::to_string(closesOnStop.port()) + "/ctl", "http://a/b.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "失败: 0000\n");

    run = runCli({"push", "upnp://127.0.0.1:" + std::to_string(closedPort()) + "/ctl", "http://a/b.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not connect"), std::string::npos) << run.err;
}

TEST(CliPush, FlingPush) {
    FakeReceiver fake;
    const std::string utf8 = "http://127.0.0.1:8080/电影.mp4?a=1&b=2";
    const CliRun run = runCli({"push", "fling://127.0.0.1:" + std::to_string(fake.port()), utf8});
    EXPECT_EQ(run.status, 0) << run.err;
    for (int i = 0; i < 200 && !fake.sawHalfClose(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fake.stop();
    const auto got = fake.received();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].bytes, std::string(cast::whisperlinkRequestHeader()) +
                                cast::buildSetMediaSourceCall(platform::utf8ToAnsi(utf8)));

    const CliRun refused =
        runCli({"push", "fling://127.0.0.1:" + std::to_string(closedPort()) + "/", "http://a/b.mp4"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("mivuno-cli push: could not connect to 127.0.0.1:", 0), 0u) << refused.err;
}
