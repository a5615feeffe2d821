// mivuno-cli push DEVICE FILE run as a user runs it, inside this binary's own network namespace, where the
// loopback interface also carries 127.0.0.2 (the one local address offered to a device on 127.0.0.0/24): the
// file served on that address, the address pushed to a loopback renderer and printed, the renderer fetching
// it and the subtitle announced with it, and the serving ended by SIGTERM or by a refusal.
#include "fake_peers.h"
#include "renderer_replies.h"
#include "scripted_server.h"

#include "child_process.h"
#include "environment.h"
#include "platform/net.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

using namespace mivuno;
using testkit::Script;
using testkit::ScriptedServer;
using upnp::testing::actionReply;
using upnp::testing::FakeRenderer;
using upnp::testing::poll;

namespace {

const std::string kCli = MIVUNO_CLI;

class PushFile : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // scripts/netns-run gives a namespace with only lo; this address exists only in it.
        ASSERT_EQ(std::system("ip addr add 127.0.0.2/8 dev lo"), 0);
    }
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        std::ofstream(file_, std::ios::binary) << content_;
    }
    testkit::TempDir dir_{"mivuno-cli-push"};
    const std::string file_ = dir_.file("clip 1.mp4");
    const std::string content_ = "the clip's bytes, served whole";
};

// What a renderer gets for GET of path from host:port: the whole answer, up to the server's close.
std::string fetch(const std::string& host, std::uint16_t port, const std::string& path) {
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::tcpSocket();
    if (!platform::connectTo(socket, host, port, 2000)) return {};
    platform::setReceiveTimeout(socket, 2000);
    platform::sendAll(socket, "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n");
    std::string reply;
    char buffer[4096];
    for (int i = 0; i < 1000; ++i) {
        platform::IoResult r = platform::receiveSome(socket, buffer, sizeof buffer);
        if (!r.ok()) break;
        reply.append(buffer, r.bytes);
    }
    return reply;
}

bool refusesConnections(const std::string& host, std::uint16_t port) {
    platform::Socket socket = platform::tcpSocket();
    return !platform::connectTo(socket, host, port, 1000);
}

// The number between prefix and suffix when line is exactly prefix, digits, suffix.
std::optional<std::uint16_t> portBetween(const std::string& line, const std::string& prefix,
                                         const std::string& suffix) {
    if (line.size() <= prefix.size() + suffix.size() || line.rfind(prefix, 0) != 0 ||
        line.substr(line.size() - suffix.size()) != suffix)
        return std::nullopt;
    const std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    if (digits.size() > 5 || digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return static_cast<std::uint16_t>(std::stoi(digits));
}

TEST_F(PushFile, ServesTheFileOnTheAddressFacingTheDeviceUntilSigterm) {
    FakeRenderer renderer({});
    const std::string device = "upnp://127.0.0.1:" + std::to_string(renderer.port()) + "/ctl";
    // The fake answers no poll with values, so push does not wait for playback here.
    testkit::ChildProcess cli({kCli, "push", device, file_, "--no-wait"}, 5000);
    ASSERT_TRUE(cli.started());
    const std::optional<std::string> printed = cli.readLine(10000);
    ASSERT_TRUE(printed) << "no address printed";
    const std::optional<std::uint16_t> port = portBetween(*printed, "http://127.0.0.2:", "/clip%201.mp4");
    ASSERT_TRUE(port) << *printed;

    // The renderer was told Stop, then the printed address, then Play.
    const auto requests = renderer.received();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[0].bytes.find("SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#Stop\""),
              std::string::npos)
        << requests[0].bytes;
    EXPECT_NE(requests[1].bytes.find("#SetAVTransportURI\""), std::string::npos) << requests[1].bytes;
    EXPECT_NE(requests[1].bytes.find("<CurrentURI>" + *printed + "</CurrentURI>"), std::string::npos)
        << requests[1].bytes;
    // No subtitle beside the file: none is announced.
    EXPECT_EQ(requests[1].bytes.find("CaptionInfoEx"), std::string::npos) << requests[1].bytes;
    EXPECT_NE(requests[2].bytes.find("#Play\""), std::string::npos) << requests[2].bytes;

    // The renderer fetches what it was given, and gets the file.
    const std::string answer = fetch("127.0.0.2", *port, "/clip%201.mp4");
    EXPECT_EQ(answer.substr(0, 15), "HTTP/1.1 200 OK") << answer;
    ASSERT_GE(answer.size(), content_.size());
    EXPECT_EQ(answer.substr(answer.size() - content_.size()), content_);
    EXPECT_TRUE(cli.alive()) << "it stopped serving by itself";

    cli.signal(SIGTERM);
    EXPECT_EQ(cli.wait(5000), 0);
    EXPECT_TRUE(refusesConnections("127.0.0.2", *port));
}

TEST_F(PushFile, TheSubtitleIsAnnouncedWithTheFileAndServedAtItsAddress) {
    const std::string srt = "1\n00:00:01,000 --> 00:00:02,000\nHi\n";
    std::ofstream(dir_.file("clip 1.srt"), std::ios::binary) << srt;
    std::ofstream(dir_.file("notes.VTT"), std::ios::binary) << "WEBVTT\n";
    const struct {
        std::vector<std::string> options;
        std::string name;  // in the subtitle's address
        std::string mime;
        std::string captionType;
        std::string content;
    } cases[] = {
        {{}, "clip%201.srt", "application/x-subrip", "srt", srt},  // the one beside
        {{"--subtitles", dir_.file("notes.VTT")}, "notes.VTT", "text/vtt", "vtt", "WEBVTT\n"},  // given
    };
    for (const auto& c : cases) {
        FakeRenderer renderer({});
        std::vector<std::string> args = {
            kCli, "push", "upnp://127.0.0.1:" + std::to_string(renderer.port()) + "/ctl", file_, "--no-wait"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        testkit::ChildProcess cli(args, 5000);
        ASSERT_TRUE(cli.started());
        const std::optional<std::string> printed = cli.readLine(10000);
        ASSERT_TRUE(printed) << "no address printed for " << c.name;
        const std::optional<std::uint16_t> port = portBetween(*printed, "http://127.0.0.2:", "/clip%201.mp4");
        ASSERT_TRUE(port) << *printed;

        // The metadata of SetAVTransportURI carries the subtitle as a second res and as its caption.
        const std::string subtitle = "http://127.0.0.2:" + std::to_string(*port) + "/" + c.name;
        const auto requests = renderer.received();
        ASSERT_EQ(requests.size(), 3u) << c.name;
        EXPECT_NE(
            requests[1].bytes.find("&lt;res protocolInfo=&quot;http-get:*:" + c.mime + ":*&quot;&gt;" +
                                   subtitle + "&lt;/res&gt;&lt;sec:CaptionInfoEx sec:type=&quot;" +
                                   c.captionType + "&quot;&gt;" + subtitle + "&lt;/sec:CaptionInfoEx&gt;"),
            std::string::npos)
            << requests[1].bytes;

        // The renderer fetches the subtitle there, and the video at its own address.
        const std::string answer = fetch("127.0.0.2", *port, "/" + c.name);
        EXPECT_NE(answer.find("\r\nContent-Type: " + c.mime + "\r\n"), std::string::npos) << answer;
        EXPECT_EQ(answer.substr(answer.size() - std::min(answer.size(), c.content.size())), c.content);
        const std::string video = fetch("127.0.0.2", *port, "/clip%201.mp4");
        EXPECT_EQ(video.substr(video.size() - std::min(video.size(), content_.size())), content_);

        cli.signal(SIGTERM);
        EXPECT_EQ(cli.wait(5000), 0) << c.name;
    }
}

TEST_F(PushFile, ARefusedPushStopsServingAndExitsOne) {
    // Closes the connection instead of answering Stop.
    FakeRenderer renderer({.answerStop = false});
    const std::string device = "upnp://127.0.0.1:" + std::to_string(renderer.port()) + "/ctl";
    testkit::ChildProcess cli({kCli, "push", device, file_});
    EXPECT_EQ(cli.readAll(10000), "");  // no address printed
    EXPECT_EQ(cli.wait(5000), 1);
}

TEST_F(PushFile, ADeviceThatStopsAfterPlayEndsTheServingWithOne) {
    Script refuses = Script()
                         .answer(actionReply("Stop"))
                         .answer(actionReply("SetAVTransportURI"))
                         .answer(actionReply("Play"));
    Script polls;
    poll(polls, "STOPPED", "0:00:00", "0:00:00");
    poll(polls, "STOPPED", "0:00:00", "0:00:00");
    ScriptedServer renderer({refuses, polls});
    testkit::ChildProcess cli({kCli, "push", "upnp://" + renderer.hostPort() + "/ctl", file_});
    const std::optional<std::string> printed = cli.readLine(10000);
    ASSERT_TRUE(printed) << "no address printed";
    const std::optional<std::uint16_t> port = portBetween(*printed, "http://127.0.0.2:", "/clip%201.mp4");
    ASSERT_TRUE(port) << *printed;
    EXPECT_EQ(cli.wait(5000), 1);
    EXPECT_TRUE(refusesConnections("127.0.0.2", *port));
}

// argv run with its stderr going to the file errPath.
std::vector<std::string> withStderrTo(const std::string& errPath, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/bin/sh", "-c", "exec \"$0\" \"$@\" 2>\"$ERR_FILE\""});
    argv.insert(argv.begin(), {"/usr/bin/env", "ERR_FILE=" + errPath});
    return argv;
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Play taken, PLAYING reported with the last media's duration, the file never fetched: pushed once more with
// empty metadata, then named after its 5 s, with the address and the fixed port it was served on (exit 1,
// the serving ended).
TEST_F(PushFile, ADeviceThatNeverFetchesIsNamedWithTheAddressAndPort) {
    const std::uint16_t port = testkit::freeLoopbackPort();
    ASSERT_NE(port, 0);
    const std::string address = "http://127.0.0.2:" + std::to_string(port) + "/clip%201.mp4";
    Script polls;
    for (int i = 0; i < 16; ++i) poll(polls, "PLAYING", "0:00:00", "0:00:20", address);
    ScriptedServer renderer({upnp::testing::takesPush(), polls, upnp::testing::takesPush(), polls});
    const std::string err = dir_.file("err.txt");
    testkit::ChildProcess cli(withStderrTo(err, {kCli, "push", "upnp://" + renderer.hostPort() + "/ctl",
                                                 file_, "--port", std::to_string(port)}),
                              5000);
    EXPECT_EQ(cli.readLine(10000), std::optional<std::string>(address));
    EXPECT_EQ(cli.wait(15000), 1);
    EXPECT_EQ(readText(err),
              "mivuno-cli push: the device took the push but never fetched it; trying once more with empty "
              "metadata\nerror: the device did not fetch " +
                  address + ": is a firewall blocking port " + std::to_string(port) + "?\n");
    EXPECT_TRUE(refusesConnections("127.0.0.2", port));
}

// The device says PLAYING and names no position, but fetched the whole (small) file from us: playing.
TEST_F(PushFile, TheBytesServedToTheDeviceProveItPlays) {
    Script polls;
    for (int i = 0; i < 16; ++i) poll(polls, "PLAYING", "NOT_IMPLEMENTED", "NOT_IMPLEMENTED", "");
    ScriptedServer renderer({upnp::testing::takesPush(), polls});
    const std::string err = dir_.file("err.txt");
    testkit::ChildProcess cli(
        withStderrTo(err, {kCli, "push", "upnp://" + renderer.hostPort() + "/ctl", file_}), 5000);
    const std::optional<std::string> printed = cli.readLine(10000);
    ASSERT_TRUE(printed) << "no address printed";
    const std::optional<std::uint16_t> port = portBetween(*printed, "http://127.0.0.2:", "/clip%201.mp4");
    ASSERT_TRUE(port) << *printed;
    const std::string answer = fetch("127.0.0.2", *port, "/clip%201.mp4");
    ASSERT_EQ(answer.substr(answer.size() - std::min(answer.size(), content_.size())), content_);
    // The signal waits until the confirmation has ended: 0 only when it confirmed.
    cli.signal(SIGTERM);
    EXPECT_EQ(cli.wait(20000), 0) << readText(err);
    EXPECT_NE(readText(err).find("mivuno-cli push: playing (seen "), std::string::npos) << readText(err);
}

TEST_F(PushFile, WhatIsNeitherAnAddressNorARegularFileIsBadInput) {
    FakeRenderer renderer({});
    const std::string device = "upnp://127.0.0.1:" + std::to_string(renderer.port()) + "/ctl";
    for (const std::string& second : {dir_.file("missing.mp4"), dir_.path(), std::string("relative/none.mkv"),
                                      std::string("http:/one-slash.mp4")}) {
        testkit::ChildProcess cli({kCli, "push", device, second});
        EXPECT_EQ(cli.readAll(5000), "") << second;
        EXPECT_EQ(cli.wait(5000), 2) << second;
    }
    EXPECT_EQ(renderer.connections(), 0);
}

}  // namespace
