#include "cast/fling_cast.h"
#include "cast/whisperlink_message.h"
#include "fake_peers.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::cast;
using cast::testing::FakeReceiver;

namespace {

const CastTimeouts kQuick{1000, 1000};

void receiver(discovery::CastDevice& device, const std::string& ip, std::uint16_t port) {
    device.update([&](discovery::CastDeviceFields& f) {
        f.kind = discovery::kFlingReceiver;
        discovery::copyField(f.ip, ip);
        f.port = port;
        discovery::copyField(f.hostPort, ip + ":" + std::to_string(port));
    });
}

}  // namespace

TEST(FlingCast, HeaderThenCallThenHalfClose) {
    for (const std::string& address :
         std::vector<std::string>{"http://127.0.0.1:8080/v.mp4?a=1&b=2\n", "", std::string(3000, '&')}) {
        FakeReceiver fake;
        discovery::CastDevice device;
        receiver(device, "127.0.0.1", fake.port());
        EXPECT_EQ(castToFlingReceiver(device, address, kQuick), 0);
        // The receiver reads until the half-close; give it that long, bounded.
        for (int i = 0; i < 200 && !fake.sawHalfClose(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        fake.stop();
        const auto got = fake.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, std::string(whisperlinkRequestHeader()) + buildSetMediaSourceCall(address));
        EXPECT_TRUE(fake.sawHalfClose());
    }
}

TEST(FlingCast, RefusedOrEmptyAddressIsOne) {
    std::uint16_t closedPort;
    {
        platform::Socket s = platform::tcpSocket();
        platform::bindTo(s, "127.0.0.1", 0);
        closedPort = platform::localPort(s);
    }
    discovery::CastDevice device;
    receiver(device, "127.0.0.1", closedPort);
    EXPECT_EQ(castToFlingReceiver(device, "http://h/v.mp4", kQuick), 1);
    discovery::CastDevice blank;
    EXPECT_EQ(castToFlingReceiver(blank, "http://h/v.mp4", kQuick), 1);
}

TEST(FlingCast, ReceiverThatNeverReadsDoesNotHoldTheCall) {
    FakeReceiver fake(/*readBytes=*/false);
    discovery::CastDevice device;
    receiver(device, "127.0.0.1", fake.port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(castToFlingReceiver(device, "http://127.0.0.1/v.mp4", kQuick), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    // An address so large that the unread bytes fill every buffer: the writes end by their time-out.
    EXPECT_EQ(castToFlingReceiver(device, std::string(8 << 20, 'x'), {1000, 300}), 1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
}
