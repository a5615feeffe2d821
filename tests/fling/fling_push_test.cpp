#include "fling/fling_push.h"

#include "scripted_server.h"
#include "test_kit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mivuno;
using namespace mivuno::cast;
using namespace mivuno::fling;
using testkit::Script;
using testkit::ScriptedServer;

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

// The setMediaSource call of the fixture with another escaped address in its first field: the fixture's
// address field (a 4-byte big-endian length at offset 29, then 42 bytes) is cut out and this one put in.
std::string callWithAddress(const std::string& escaped) {
    const std::string call = testkit::fixture("fixtures/set_media_source.bin");
    if (call.size() < 75) return {};
    const std::size_t n = escaped.size();
    const char length[4] = {static_cast<char>(n >> 24), static_cast<char>(n >> 16), static_cast<char>(n >> 8),
                            static_cast<char>(n)};
    return call.substr(0, 29) + std::string(length, 4) + escaped + call.substr(75);
}

}  // namespace

TEST(FlingCast, HeaderThenCallThenHalfClose) {
    const std::string header = testkit::fixture("fixtures/whisperlink_header.bin");
    std::string ampersands;
    for (int i = 0; i < 3000; ++i) ampersands += "&amp;";
    struct Case {
        std::string address;
        std::string call;  // the bytes after the header
    } cases[] = {
        {"http://192.168.1.5:8080/v.mp4?a=1&b=2\n", testkit::fixture("fixtures/set_media_source.bin")},
        {"", callWithAddress("")},
        {std::string(3000, '&'), callWithAddress(ampersands)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        ScriptedServer fake({Script().readToEnd()});
        discovery::CastDevice device;
        receiver(device, "127.0.0.1", fake.port());
        EXPECT_EQ(pushToReceiver(device, c.address, kQuick).outcome, CallOutcome::done);
        // The receiver reads until the half-close; give it that long, bounded.
        EXPECT_TRUE(fake.waitForReceived(1, 2000));
        fake.stop();
        const auto got = fake.received();
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].bytes, header + c.call);
        EXPECT_TRUE(got[0].peerClosed);
    }
}

TEST(FlingCast, RefusedOrEmptyAddressFailsUnconnected) {
    discovery::CastDevice device;
    receiver(device, "127.0.0.1", testkit::unusedLoopbackPort());
    const PushResult refused = pushToReceiver(device, "http://h/v.mp4", kQuick);
    EXPECT_EQ(refused.outcome, CallOutcome::failed);
    EXPECT_FALSE(refused.connected);
    discovery::CastDevice blank;
    const PushResult empty = pushToReceiver(blank, "http://h/v.mp4", kQuick);
    EXPECT_EQ(empty.outcome, CallOutcome::failed);
    EXPECT_FALSE(empty.connected);
}

TEST(FlingCast, ReceiverThatNeverReadsDoesNotHoldTheCall) {
    // Connections held unread with a small receive buffer, past the end of the test.
    ScriptedServer fake({Script().hold()}, {.patienceMs = 8000, .receiveBuffer = 4096});
    discovery::CastDevice device;
    receiver(device, "127.0.0.1", fake.port());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(pushToReceiver(device, "http://127.0.0.1/v.mp4", kQuick).outcome, CallOutcome::done);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    // An address so large that the unread bytes fill every buffer: the writes end by their time-out, which
    // is no answer, never done.
    const PushResult full = pushToReceiver(device, std::string(8 << 20, 'x'), {1000, 300});
    EXPECT_EQ(full.outcome, CallOutcome::noAnswer);
    EXPECT_TRUE(full.connected);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(6000));
}

TEST(FlingCast, StopEndsAWriteTheReceiverNeverTakes) {
    ScriptedServer fake({Script().hold()}, {.patienceMs = 8000, .receiveBuffer = 4096});
    discovery::CastDevice device;
    receiver(device, "127.0.0.1", fake.port());
    platform::StopSignal stop;
    // The writes alone could take 20 s; the stop comes once the receiver holds the connection.
    std::thread stopper([&] {
        fake.waitForConnections(1, 5000);
        stop.request();
    });
    const auto start = std::chrono::steady_clock::now();
    const PushResult result = pushToReceiver(device, std::string(8 << 20, 'x'), {1000, 20000}, &stop);
    const auto took = std::chrono::steady_clock::now() - start;
    stopper.join();
    EXPECT_EQ(result.outcome, CallOutcome::noAnswer);
    EXPECT_EQ(result.text, "stopped");
    EXPECT_LT(took, std::chrono::seconds(5));  // a hang bound, far below the writes' own 20 s

    // A stop requested before the push ends it before anything is sent.
    const PushResult early = pushToReceiver(device, "http://127.0.0.1/v.mp4", kQuick, &stop);
    EXPECT_EQ(early.outcome, CallOutcome::noAnswer);
    EXPECT_EQ(early.text, "stopped");
}
