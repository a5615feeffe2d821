// The Cast receiver's device port against the fake receiver (tests/cast/fake_cast_receiver.py) on loopback,
// over TLS with a certificate made here: the push confirmed by the session's confirmation, every command seen
// in the polls that follow, the refusals with their reasons, a dead receiver as no answer.
#include "session/cast_receiver_port.h"
#include "session/session.h"

#include "child_process.h"
#include "environment.h"
#include "scripted_server.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

namespace mivuno::session {
namespace {

using namespace std::chrono_literals;

// Runs the real Cast receiver port against a scripted receiver in a child process, started afresh
// for each test of this fixture with a new key, certificate and four ports. Each port number is
// served with its own behaviour, so a test chooses what the receiver does by the index it hands to
// portAt. Tests that need a confirmed outcome go through push and its polling; the two about a
// silent receiver call the port's push directly, because the wait inside that call is what they
// measure. The state mapping at the end needs no receiver and stands outside the fixture.
class CastReceiverPortTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir_.path().empty());
        // -nodes leaves the key without a passphrase, so nothing has to be typed when it is
        // loaded.
        const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=fake -keyout " +
                                 dir_.file("k.pem") + " -out " + dir_.file("c.pem") + " 2>/dev/null";
        // A fatal failure in SetUp keeps the test body from running, so a machine without openssl
        // fails here and not later with a connection error.
        ASSERT_EQ(std::system(make.c_str()), 0);
        for (std::uint16_t& port : ports_) port = testkit::unusedLoopbackPort();
        fake_ = std::make_unique<testkit::ChildProcess>(
            std::vector<std::string>{
                "/usr/bin/python3", std::string(MIVUNO_SOURCE_DIR) + "/tests/castv2/fake_cast_receiver.py",
                "--cert", dir_.file("c.pem"), "--key", dir_.file("k.pem"), "--ip", "127.0.0.1", "--log",
                dir_.file("log"), "--serve", std::to_string(ports_[0]) + "=plays", "--serve",
                std::to_string(ports_[1]) + "=load-failed", "--serve",
                std::to_string(ports_[2]) + "=idle-error", "--serve", std::to_string(ports_[3]) + "=silent"},
            2000);
        ASSERT_TRUE(fake_->started());
        // The line is awaited before any test connects; without it a push could come before the
        // child listens and fail as if the receiver were dead.
        ASSERT_EQ(fake_->readLine(10000), "ready");
    }

    std::unique_ptr<DevicePort> portAt(std::uint16_t port, platform::StopSignal* stop = nullptr,
                                       castv2::CastClientOptions options = quick()) {
        discovery::CastDeviceFields device;
        device.kind = discovery::kCastReceiver;
        discovery::copyField(device.ip, "127.0.0.1");
        discovery::copyField(device.hostPort, "127.0.0.1:" + std::to_string(port));
        device.port = port;
        return makeCastReceiverPort(device, stop, options);
    }
    static castv2::CastClientOptions quick() {
        castv2::CastClientOptions options;
        options.answerMs = 3000;
        return options;
    }

    // Pushes and then polls until the session has an outcome, so the report can hold a push that
    // was accepted and a refusal found only afterwards.
    PushReport push(DevicePort& port) {
        PushRequest request;
        request.media = cast::MediaOffer{kAddress, "Clip", std::nullopt, std::nullopt};
        SessionOptions options;
        options.confirmInterval = 200ms;
        StopWait wait;
        return pushAndConfirm(port, request, options, wait);
    }

    static constexpr const char* kAddress = "http://127.0.0.1:9/clip.mp4";
    // Declared before fake_, so it is destroyed after it: the child is gone before the folder with
    // its key, certificate and log is removed.
    testkit::TempDir dir_{"mivuno-cast-port"};
    // The index fixes the behaviour given in SetUp: 0 plays, 1 refuses the load, 2 goes idle with
    // an error, 3 stays silent. Reordering the --serve arguments changes what every test meets.
    std::uint16_t ports_[4] = {};
    std::unique_ptr<testkit::ChildProcess> fake_;
};

TEST_F(CastReceiverPortTest, PushIsConfirmedAndEveryCommandReachesTheReceiver) {
    auto port = portAt(ports_[0]);
    const PushReport report = push(*port);
    ASSERT_EQ(report.outcome, PushOutcome::playing) << report.push.result.text;

    // Volume and mute are checked only after polls made with true; the polls made with false are
    // checked for state or position alone.
    DeviceStatus status = port->poll(true);
    ASSERT_TRUE(status.result.ok()) << status.result.text;
    EXPECT_EQ(status.state, cast::TransportState::playing);
    EXPECT_EQ(status.uri, kAddress);
    EXPECT_EQ(status.duration, std::chrono::milliseconds(600000));
    EXPECT_EQ(status.volume, 50);
    EXPECT_EQ(status.mute, false);

    ASSERT_TRUE(port->pause().ok());
    EXPECT_EQ(port->poll(false).state, cast::TransportState::paused);
    ASSERT_TRUE(port->seek(100s).ok());
    status = port->poll(false);
    ASSERT_TRUE(status.position);
    EXPECT_EQ(*status.position, 100s);  // paused: the time stays where the seek put it
    ASSERT_TRUE(port->play().ok());
    EXPECT_EQ(port->poll(false).state, cast::TransportState::playing);
    ASSERT_TRUE(port->setVolume(35).ok());
    ASSERT_TRUE(port->setMute(true).ok());
    status = port->poll(true);
    EXPECT_EQ(status.volume, 35);
    EXPECT_EQ(status.mute, true);
    ASSERT_TRUE(port->stop().ok());
    EXPECT_EQ(port->poll(false).state, cast::TransportState::stopped);
    // One above the top of the percent scale has to come back as a failure.
    EXPECT_FALSE(port->setVolume(101).ok());
}

TEST_F(CastReceiverPortTest, RefusalsCarryTheirReasonAndADeadReceiverIsNoAnswer) {
    struct Case {
        const char* what;
        std::uint16_t port;
        PushOutcome outcome;
        cast::CallOutcome call;  // the push's, or the refusing poll's
        const char* text;
    };
    const Case cases[] = {
        {"LOAD_FAILED", ports_[1], PushOutcome::pushFailed, cast::CallOutcome::refused,
         "LOAD_FAILED: NOT_SUPPORTED"},
        {"IDLE with ERROR", ports_[2], PushOutcome::refused, cast::CallOutcome::refused, "IDLE, ERROR"},
        {"nothing listening", testkit::unusedLoopbackPort(), PushOutcome::pushFailed,
         cast::CallOutcome::noAnswer, "cannot connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto port = portAt(c.port);
        const PushReport report = push(*port);
        EXPECT_EQ(report.outcome, c.outcome);
        // The reason sits in one of two places. A failed push carries it in its own result, as
        // with LOAD_FAILED; on port 2 the push is taken and a later poll finds the error, so it is
        // in fault.
        const cast::CallResult& call =
            c.outcome == PushOutcome::pushFailed ? report.push.result : report.fault;
        EXPECT_EQ(call.outcome, c.call);
        EXPECT_NE(call.text.find(c.text), std::string::npos) << call.text;
    }
}

// A receiver that goes silent after CONNECT: the session's stop ends the push waiting for it at once.
TEST_F(CastReceiverPortTest, AStopEndsTheCallWaitingOnASilentReceiver) {
    // Declared before the port that holds its address, so it outlives the port.
    platform::StopSignal stop;
    auto port = portAt(ports_[3], &stop);
    PushCall call;
    std::thread pusher([&] {
        call = port->push(cast::MediaOffer{kAddress, "Clip", std::nullopt, std::nullopt});
    });
    // This log entry shows that the client is past connecting and has asked something this
    // receiver leaves unanswered, so the stop meets a waiting call and not one still connecting.
    const std::string connected = std::to_string(ports_[3]) + " receiver GET_STATUS";
    const bool asked = testkit::waitUntil(
        [&] { return testkit::readFile(dir_.file("log")).value_or("").find(connected) != std::string::npos; },
        5000);
    // Stop and join come before the assertion on asked: a fatal assertion returns from the test,
    // and destroying a thread still joinable would end the whole program. The join also makes call
    // readable here.
    stop.request();
    pusher.join();
    ASSERT_TRUE(asked);
    EXPECT_EQ(call.result.outcome, cast::CallOutcome::noAnswer);
    // The outcome alone would not do, since a dead or silent receiver gives noAnswer too; the text
    // shows that the signal ended the wait.
    EXPECT_EQ(call.result.text, "stopped");
}

// The heartbeat: PINGs go out on time while an answer is awaited, and a receiver that sends nothing for the
// silence limit is gone (before the answer's own deadline).
TEST_F(CastReceiverPortTest, ASilentReceiverIsPingedThenGivenUp) {
    // The limits are set far apart so that only one can end the call: silence at 700 ms comes long
    // before the answer's 20000 ms, and leaves room for several pings 100 ms apart.
    castv2::CastClientOptions options;
    options.answerMs = 20000;
    options.heartbeatMs = 100;
    options.silenceMs = 700;
    auto port = portAt(ports_[3], nullptr, options);
    const PushCall call = port->push(cast::MediaOffer{kAddress, "Clip", std::nullopt, std::nullopt});
    EXPECT_EQ(call.result.outcome, cast::CallOutcome::noAnswer);
    EXPECT_NE(call.result.text.find("silent"), std::string::npos) << call.result.text;
    EXPECT_NE(
        testkit::readFile(dir_.file("log")).value_or("").find(std::to_string(ports_[3]) + " heartbeat PING"),
        std::string::npos);
}

TEST(CastReceiverState, PlayerStatesAreTheSessionsStates) {
    // No media status at all is noMedia, while a status that says IDLE is stopped.
    EXPECT_EQ(transportStateOfCast(std::nullopt), cast::TransportState::noMedia);
    const std::pair<const char*, cast::TransportState> table[] = {
        {"PLAYING", cast::TransportState::playing},         {"PAUSED", cast::TransportState::paused},
        {"BUFFERING", cast::TransportState::transitioning}, {"IDLE", cast::TransportState::stopped},
        {"LOADING", cast::TransportState::unknown},
    };
    for (const auto& [text, state] : table) {
        castv2::CastMediaStatus media;
        media.playerState = text;
        EXPECT_EQ(transportStateOfCast(media), state) << text;
    }
}

}  // namespace
}  // namespace mivuno::session
