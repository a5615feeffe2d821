// mivuno-cli push run as a program against the loopback fakes: exit status, stderr and what the device gets.
#include "cast/avtransport_soap.h"
#include "cast/whisperlink_message.h"
#include "fake_peers.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mivuno;
using cast::testing::FakeReceiver;
using cast::testing::FakeRenderer;
using cast::testing::RendererBehaviour;

extern char** environ;

namespace {

struct CliRun {
    int status = -1;
    std::string err;
};

CliRun runCli(std::vector<std::string> args) {
    args.insert(args.begin(), MIVUNO_CLI);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, MIVUNO_CLI, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    CliRun run;
    char buf[1024];
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;)
        run.err.append(buf, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int wstatus = 0;
    if (spawned == 0 && ::waitpid(pid, &wstatus, 0) == pid && WIFEXITED(wstatus))
        run.status = WEXITSTATUS(wstatus);
    return run;
}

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

TEST(CliPush, UpnpPushSendsTheAnsiAddress) {
    FakeRenderer fake({});
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    const std::string utf8 = "http://127.0.0.1:8080/电影 1.mp4?a=1&b=2";
    const CliRun run = runCli({"push", "upnp://" + host + "/upnp/control/rendertransport1", utf8});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    fake.stop();
    const auto got = fake.received();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[1].bytes, cast::buildSetAvTransportUriRequest("/upnp/control/rendertransport1", host,
                                                                platform::utf8ToAnsi(utf8)));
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
    EXPECT_NE(refused.err.find("failed"), std::string::npos) << refused.err;
}
