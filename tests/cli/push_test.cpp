// mivuno-cli push run as a program against the loopback fakes: exit status, stderr and what the device gets.
#include "fake_peers.h"
#include "fling/whisperlink_message.h"
#include "scripted_server.h"

#include "child_process.h"
#include "platform/text.h"

#include <gtest/gtest.h>

#include "cli_run.h"

#include <filesystem>
#include <fstream>

using namespace mivuno;
using clitest::CliRun;
using clitest::runCli;
using upnp::testing::FakeReceiver;
using upnp::testing::FakeRenderer;
using upnp::testing::RendererBehaviour;

// Each case breaks one rule of the command line and must exit 2 with the usage text. The port
// cases sit just outside 1 to 65535, and --subtitles and --port are refused beside an http address
// because they belong to a file that push serves itself.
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
        {"push", "upnp://127.0.0.1:80/ctl", "http://a/b.mp4", "--subtitles"},
        {"push", "fling://127.0.0.1:80/path", "http://a/b.mp4"},
        {"push", "upnp://127.0.0.1:80/ctl", "http://" + std::string(2541, 'a')},
        {"push", "upnp://127.0.0.1:80/ctl", "http://a/b.mp4", "--port", "8000"},  // an address is not served
        {"push", "upnp://127.0.0.1:80/ctl", "/etc/hostname", "--port", "0"},
        {"push", "upnp://127.0.0.1:80/ctl", "/etc/hostname", "--port", "65536"},
        {"push", "upnp://127.0.0.1:80/ctl", "/etc/hostname", "--port"},
    };
    for (const auto& args : cases) {
        const CliRun run = runCli(args);
        EXPECT_EQ(run.status, 2) << args.back();
        // A search rather than an exact match, so a message ahead of the usage text is allowed.
        EXPECT_NE(run.err.find("usage:\n  mivuno-cli push DEVICE ADDRESS|FILE"), std::string::npos)
            << run.err;
    }
}

// The address goes in with a space, non-ASCII letters and an ampersand. It must arrive without
// percent-encoding, changed only by XML escaping.
TEST(CliPush, UpnpPushSendsTheAddressAsUtf8) {
    FakeRenderer fake({});
    const std::string host = "127.0.0.1:" + std::to_string(fake.port());
    const std::string utf8 = "http://127.0.0.1:8080/电影 1.mp4?a=1&b=2";
    // With --no-wait the run ends after the control requests instead of watching for playback.
    const CliRun run =
        runCli({"push", "upnp://" + host + "/upnp/control/rendertransport1", utf8, "--no-wait"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    fake.stop();
    const auto got = fake.received();
    // Stop, SetAVTransportURI and Play, in that order. The assertion ends the test here on a
    // shorter record, since got[1] is read below.
    ASSERT_EQ(got.size(), 3u);
    EXPECT_NE(got[1].bytes.find("<CurrentURI>http://127.0.0.1:8080/电影 1.mp4?a=1&amp;b=2</CurrentURI>"),
              std::string::npos)
        << got[1].bytes;
    // The metadata is XML carried as text inside the SOAP body, so its tags arrive escaped. The
    // title is the last path segment without the query: "/电影 1.mp4?a=1&b=2" gives "电影 1.mp4".
    EXPECT_NE(got[1].bytes.find("&lt;dc:title&gt;电影 1.mp4&lt;/dc:title&gt;"), std::string::npos);
    EXPECT_NE(got[1].bytes.find("http-get:*:video/mp4:"), std::string::npos);
}

TEST(CliPush, UpnpFailuresExitOne) {
    // Stop may be answered with an error status and the push goes on, but a connection closed
    // without any answer ends it.
    FakeRenderer closesOnStop({.answerStop = false});
    CliRun run = runCli(
        {"push", "upnp://127.0.0.1:" + std::to_string(closesOnStop.port()) + "/ctl", "http://a/b.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "失败: 0000\n");

    // Stop answered, then the renderer is gone: SetAVTransportURI cannot be delivered.
    FakeRenderer goneAfterStop({.keepOpen = false, .sayClose = true, .acceptOnce = true});
    run = runCli(
        {"push", "upnp://127.0.0.1:" + std::to_string(goneAfterStop.port()) + "/ctl", "http://a/b.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "URL: send failed with error\n");

    // Nothing listens on this port, so the push fails before any request is sent. The message is
    // searched for a fragment only.
    run = runCli({"push", "upnp://127.0.0.1:" + std::to_string(testkit::unusedLoopbackPort()) + "/ctl",
                  "http://a/b.mp4"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("could not connect"), std::string::npos) << run.err;
}

TEST(CliPush, FlingPush) {
    FakeReceiver fake;
    const std::string utf8 = "http://127.0.0.1:8080/电影.mp4?a=1&b=2";
    const CliRun run = runCli({"push", "fling://127.0.0.1:" + std::to_string(fake.port()), utf8});
    EXPECT_EQ(run.status, 0) << run.err;
    // The program can exit before the fake's thread has read to the end of the stream. This waits
    // at most 200 times 5 ms, about one second, so that stopping the fake does not cut the record
    // short. A timeout is not itself a failure; the byte comparison below decides.
    for (int i = 0; i < 200 && !fake.sawHalfClose(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    fake.stop();
    const auto got = fake.received();
    ASSERT_EQ(got.size(), 1u);
    // The expected bytes come from the project's own builders, so this checks that the program
    // sends the header, then the call, with the address converted from UTF-8 to ANSI. It does not
    // check the wire format independently.
    EXPECT_EQ(got[0].bytes, std::string(fling::whisperlinkRequestHeader()) +
                                fling::buildSetMediaSourceCall(platform::utf8ToAnsi(utf8)));

    // A lone trailing slash is accepted for fling, unlike the "/path" in UsageErrors: exit 1
    // instead of 2 shows that the push got as far as connecting.
    const CliRun refused =
        runCli({"push", "fling://127.0.0.1:" + std::to_string(testkit::unusedLoopbackPort()) + "/",
                "http://a/b.mp4"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err.rfind("mivuno-cli push: could not connect to 127.0.0.1:", 0), 0u) << refused.err;
}

TEST(CliPush, ASubtitleFileThatCannotServeIsBadInput) {
    testkit::TempDir dir("mivuno-cli-subtitles");
    ASSERT_FALSE(dir.path().empty());
    std::ofstream(dir.file("clip.mp4")) << "video";
    // The content is a well-formed SRT cue, so the refusal can only come from the file's
    // extension.
    std::ofstream(dir.file("notes.txt")) << "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    std::ofstream(dir.file("noname")) << "1\n";
    // A directory whose name ends in .srt gets past the extension check and reaches the one for a
    // regular file.
    ASSERT_TRUE(std::filesystem::create_directory(dir.file("folder.srt")));
    // A renderer that would take the push, so one that wrongly went ahead would show up in the
    // connection count.
    FakeRenderer fake({});
    const std::string device = "upnp://127.0.0.1:" + std::to_string(fake.port()) + "/ctl";
    const struct {
        std::string subtitles;
        std::string error;
    } cases[] = {
        {dir.file("missing.srt"), "cannot be opened: No such file or directory"},
        {dir.file("folder.srt"), "cannot be opened: not a regular file"},
        {dir.file("notes.txt"), "is neither .srt nor .vtt"},
        {dir.file("noname"), "is neither .srt nor .vtt"},
        {"", "is neither .srt nor .vtt"},
    };
    for (const auto& c : cases) {
        const CliRun run = runCli({"push", device, dir.file("clip.mp4"), "--subtitles", c.subtitles});
        EXPECT_EQ(run.status, 2) << c.subtitles;
        // A served file has its address printed on standard output, so empty output means the push
        // stopped before that point.
        EXPECT_EQ(run.out, "");
        // The whole of stderr is compared: these errors exit 2 like a usage error, but print one
        // line without the usage text.
        EXPECT_EQ(run.err, "error: the subtitle file \"" + c.subtitles + "\" " + c.error + "\n");
    }
    // Nothing reached the device.
    EXPECT_EQ(fake.connections(), 0);
}
