// The local address an offer carries: ours on the interface the device was found through when known, else
// the first on the device's /24, else the current one; and the file served there, with its subtitle.
#include "server/local_file_offer.h"

#include "environment.h"
#include "platform/net.h"
#include "test_support.h"

#include <gtest/gtest.h>

namespace mivuno::server {
namespace {

LocalFileOfferOptions twoAddresses() {
    LocalFileOfferOptions options;
    options.localAddresses = [] { return LocalAddressList{"192.168.1.5", "10.0.0.7"}; };
    return options;
}

TEST(LocalFileOffer, TheAddressOnTheDevicesSideComesFirst) {
    LocalFileOffer offer(twoAddresses());
    offer.listLocalAddresses();
    const struct {
        const char* deviceIp;
        const char* localIp;
        const char* offered;
    } cases[] = {
        {"192.168.1.20", "", "192.168.1.5"},        {"10.0.0.9", "", "10.0.0.7"},
        {"172.16.0.2", "", "192.168.1.5"},           // on none of ours: the current one
        {"127.0.0.1", "127.0.0.1", "127.0.0.1"},     // not listed, yet the interface it was found on
        {"10.0.0.9", "192.168.1.5", "192.168.1.5"},  // the interface beats the /24
        {"10.0.0.9", "10.0.0.7:80", "10.0.0.7"},     // no dotted IPv4 text: the /24 rule
        {"10.0.0.9", "host", "10.0.0.7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(offer.addressFor(OfferedDevice{c.deviceIp, c.localIp}), c.offered)
            << c.deviceIp << " found on " << c.localIp;
    EXPECT_EQ(offer.addressFor("10.0.0.9"), "10.0.0.7");
}

TEST(LocalFileOffer, ADeviceFoundOnLoopbackFetchesTheFileThere) {
    server_test::TempDir dir;
    const std::string path = dir.path() + "/clip.mp4";
    ASSERT_TRUE(server_test::writeFile(path, "0123456789"));
    LocalFileOffer offer(twoAddresses());
    offer.listLocalAddresses();

    const Offer offered = offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, path, path);
    ASSERT_EQ(offered.status, OfferStatus::offered);
    EXPECT_EQ(offered.host, "127.0.0.1");
    EXPECT_EQ(offered.address, "http://127.0.0.1:" + std::to_string(offered.port) + "/clip.mp4");
    EXPECT_EQ(offer.currentAddress(), "127.0.0.1");
    EXPECT_EQ(offer.restarts(), 1);  // from 192.168.1.5, the first listed
    const auto answer = server_test::splitAnswer(server_test::exchange(
        offered.port, {"GET /clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"}));
    EXPECT_EQ(answer.header.substr(0, 15), "HTTP/1.1 200 OK");
    EXPECT_EQ(answer.body, "0123456789");
    offer.withdraw();
}

// A caller stopped before or while the listener sets up gets a stopped offer, never serverNotStarted; one
// stopped before gets nothing started.
TEST(LocalFileOffer, AStoppedCallerEndsTheOffer) {
    server_test::TempDir dir;
    const std::string path = dir.path() + "/clip.mp4";
    ASSERT_TRUE(server_test::writeFile(path, "0123456789"));
    LocalFileOffer offer(twoAddresses());
    offer.listLocalAddresses();
    const Offer stopped =
        offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, path, path, {}, [] { return true; });
    EXPECT_EQ(stopped.status, OfferStatus::stopped);
    EXPECT_TRUE(stopped.address.empty());
    EXPECT_FALSE(mediaServerStarted(offer.mediaServer()));
    EXPECT_EQ(offer.restarts(), 0);
    // Not stopped: the same offer is served.
    EXPECT_EQ(
        offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, path, path, {}, [] { return false; }).status,
        OfferStatus::offered);
    offer.withdraw();
}

// A port asked for after an offer is used from the next offer on, which restarts the listener there.
TEST(LocalFileOffer, ServesOnThePortAskedForFromTheNextOffer) {
    server_test::TempDir dir;
    const std::string path = dir.path() + "/clip.mp4";
    ASSERT_TRUE(server_test::writeFile(path, "0123456789"));
    LocalFileOffer offer(twoAddresses());
    offer.listLocalAddresses();
    const Offer first = offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, path, path);
    ASSERT_EQ(first.status, OfferStatus::offered);
    const std::uint16_t fixed = testkit::freeLoopbackPort();
    ASSERT_NE(fixed, 0);
    offer.usePort(fixed);
    EXPECT_EQ(mediaServerPort(offer.mediaServer()), first.port);  // the running listener keeps its port
    const Offer second = offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, path, path);
    ASSERT_EQ(second.status, OfferStatus::offered);
    EXPECT_EQ(second.port, fixed);
    EXPECT_EQ(second.address, "http://127.0.0.1:" + std::to_string(fixed) + "/clip.mp4");
    const auto answer = server_test::splitAnswer(server_test::exchange(
        fixed, {"GET /clip.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n"}));
    EXPECT_EQ(answer.body, "0123456789");
    offer.withdraw();
}

// The body a GET from ip:port is answered with; empty when nothing listens there.
std::string bodyFrom(const std::string& ip, std::uint16_t port) {
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::tcpSocket();
    if (!platform::connectTo(socket, ip, port, 2000)) return {};
    platform::setReceiveTimeout(socket, 2000);
    platform::sendAll(socket, "GET /clip.mp4 HTTP/1.1\r\nHost: " + ip + "\r\nConnection: close\r\n\r\n");
    std::string reply;
    char buffer[4096];
    // Bounded: the answer is a few hundred bytes, and each receive waits 2 s at most.
    for (int i = 0; i < 64; ++i) {
        const platform::IoResult r = platform::receiveSome(socket, buffer, sizeof buffer);
        if (!r.ok() || r.bytes == 0) break;
        reply.append(buffer, r.bytes);
    }
    return server_test::splitAnswer(reply).body;
}

// The media server listens on the address the device is told to fetch from and on 127.0.0.1, on no other
// address of the machine: with a port the system picks and with one the user fixed.
TEST(LocalFileOffer, ServesOnTheDevicesAddressAndLoopbackOnly) {
    server_test::TempDir dir;
    const std::string path = dir.path() + "/clip.mp4";
    ASSERT_TRUE(server_test::writeFile(path, "0123456789"));
    LocalFileOfferOptions options;
    options.localAddresses = [] { return LocalAddressList{"127.0.0.5"}; };
    LocalFileOffer offer(options);
    offer.listLocalAddresses();
    const std::uint16_t fixed = testkit::freeLoopbackPort();
    ASSERT_NE(fixed, 0);
    for (const std::uint16_t asked : {std::uint16_t{0}, fixed}) {
        if (asked) offer.usePort(asked);
        const Offer offered = offer.offer(OfferedDevice{"127.0.0.9", ""}, path, path);
        ASSERT_EQ(offered.status, OfferStatus::offered) << asked;
        EXPECT_EQ(offered.host, "127.0.0.5");
        if (asked != 0) {
            EXPECT_EQ(offered.port, asked);
        }
        EXPECT_EQ(bodyFrom("127.0.0.5", offered.port), "0123456789") << asked;
        EXPECT_EQ(bodyFrom("127.0.0.1", offered.port), "0123456789") << asked;
        EXPECT_EQ(bodyFrom("127.0.0.7", offered.port), "") << asked;  // another address of the machine
    }
    offer.withdraw();
}

TEST(LocalFileOffer, TheSubtitleBesideOrGivenIsServedAtItsOwnAddress) {
    server_test::TempDir dir;
    ASSERT_TRUE(server_test::writeFile(dir.file("clip.mp4"), "the video"));
    ASSERT_TRUE(server_test::writeFile(dir.file("clip.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    ASSERT_TRUE(server_test::writeFile(dir.file("bare.mkv"), "the video"));
    ASSERT_TRUE(server_test::writeFile(dir.file("talk.srt"), "the video"));
    ASSERT_TRUE(server_test::writeFile(dir.file("字幕 1.vtt"), "WEBVTT\n"));
    LocalFileOffer offer(twoAddresses());
    offer.listLocalAddresses();
    const struct {
        std::string video;
        std::string given;       // named by the caller; "" looks beside the video
        std::string served;      // the subtitle's path in its address; "" for none
        std::string type;        // its Content-Type
        std::string staleAsked;  // a subtitle path of an earlier offer, which now gives the video
    } cases[] = {
        {"clip.mp4", "", "/clip.srt", "application/x-subrip", ""},
        {"clip.mp4", dir.file("字幕 1.vtt"), "/%E5%AD%97%E5%B9%95%201.vtt", "text/vtt", "/clip.srt"},
        {"bare.mkv", "", "", "", "/%E5%AD%97%E5%B9%95%201.vtt"},
        {"talk.srt", "", "", "", ""},  // found beside itself: not its own subtitle
    };
    for (const auto& c : cases) {
        const Offer offered = offer.offer(OfferedDevice{"127.0.0.1", "127.0.0.1"}, dir.file(c.video),
                                          dir.file(c.video), c.given);
        ASSERT_EQ(offered.status, OfferStatus::offered);
        const std::string base = "http://127.0.0.1:" + std::to_string(offered.port);
        EXPECT_EQ(offered.subtitleAddress, c.served.empty() ? "" : base + c.served) << c.video;
        auto get = [&](const std::string& path) {
            return server_test::splitAnswer(server_test::exchange(
                offered.port, {"GET " + path + " HTTP/1.1\r\nConnection: close\r\n\r\n"}));
        };
        if (!c.served.empty()) {
            const auto subtitle = get(c.served);
            EXPECT_NE(subtitle.header.find("\r\nContent-Type: " + c.type + "\r\n"), std::string::npos)
                << subtitle.header;
            EXPECT_EQ(subtitle.body, server_test::readFile(c.given.empty() ? dir.file("clip.srt") : c.given));
        }
        for (const std::string& path : {"/" + c.video, c.staleAsked}) {
            if (path.empty()) continue;
            const auto video = get(path);
            EXPECT_EQ(video.header.substr(0, 15), "HTTP/1.1 200 OK") << path;
            EXPECT_EQ(video.body, "the video") << path;
            EXPECT_EQ(video.header.find("CaptionInfo.sec") == std::string::npos, c.served.empty()) << path;
        }
    }
    offer.withdraw();
}

}  // namespace
}  // namespace mivuno::server
