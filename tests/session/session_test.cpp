// The playback session against a scripted device port, without a window or a socket: the push's outcome for
// each kind of renderer behaviour (the stale-duration trap and the foreign URI among them), the command queue
// (one call in flight, a newer seek or volume in place of the waiting one), the missed-answer limit, an end
// that stops a call in flight and joins the worker, and a television that asks its user to allow this device.
#include "session/session.h"
#include "heard_view.h"
#include "scripted_port.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

using namespace mivuno;
using namespace mivuno::session;
using namespace std::chrono_literals;
using test::Heard;
using test::ScriptedPort;

namespace {

constexpr const char* kAddress = "http://10.0.0.1:8000/live.ts";

// Fast timing: the confirmation gives up after 400 ms, polls come every 10 ms.
SessionOptions fastOptions() {
    SessionOptions o;
    o.confirm.limit = 400ms;
    o.confirm.fetchLimit = 200ms;
    o.confirmInterval = 10ms;
    o.pollInterval = 10ms;
    return o;
}

// A session over a scripted port that the test may shape before the push.
struct Fixture {
    ScriptedPort* port = nullptr;
    Heard heard;
    std::unique_ptr<Session> session;

    template <typename Shape>
    void start(Shape shape, SessionOptions options = fastOptions()) {
        session = std::make_unique<Session>(
            [this, shape](platform::StopSignal* stop) {
                auto made = std::make_unique<ScriptedPort>(stop);
                shape(*made);
                port = made.get();
                return made;
            },
            options, heard.view());
        PushRequest request;
        request.media = cast::addressOffer(kAddress);
        session->push(plainPush(std::move(request)));
    }
};

}  // namespace

TEST(Session, PushOutcomeByRendererBehaviour) {
    struct Case {
        const char* name;
        std::function<void(ScriptedPort&)> shape;
        PushOutcome outcome;
        bool controlling;
    };
    const std::vector<Case> cases = {
        {"plays: the position advances on our URI", [](ScriptedPort&) {}, PushOutcome::playing, true},
        {"the stale-duration trap: PLAYING, a duration, a position that never moves",
         [](ScriptedPort& p) {
             p.model.advances = false;
             p.model.duration = 5s;
         },
         PushOutcome::unconfirmed, true},
        {"another URI than ours", [](ScriptedPort& p) { p.model.uri = "http://10.0.0.1:8000/previous.mp4"; },
         PushOutcome::refused, true},
        {"stopped", [](ScriptedPort& p) { p.model.state = cast::TransportState::stopped; },
         PushOutcome::refused, true},
        {"the push refused",
         [](ScriptedPort& p) {
             p.pushAnswer = {cast::CallOutcome::refused, 714, "714 Illegal MIME-type"};
         },
         PushOutcome::pushFailed, false},
        {"never answers a poll", [](ScriptedPort& p) { p.answersBeforeSilence = 0; }, PushOutcome::noAnswer,
         false},
        {"a receiver that reports nothing: pushed",
         [](ScriptedPort& p) {
             p.abilitiesGiven = {false, false};
         },
         PushOutcome::pushed, false},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.start(c.shape);
        const auto outcome = f.heard.waitFor(SessionEvent::Kind::outcome);
        ASSERT_TRUE(outcome) << c.name;
        EXPECT_EQ(outcome->report.outcome, c.outcome) << c.name;
        EXPECT_EQ(outcome->controlling, c.controlling) << c.name;
        EXPECT_EQ(outcome->report.address, kAddress) << c.name;
        if (c.controlling) {
            EXPECT_TRUE(f.heard.waitFor(SessionEvent::Kind::status)) << c.name;
        }
    }
}

TEST(Session, OneCallInFlightAndANewerSeekOrVolumeReplacesTheWaitingOne) {
    Fixture f;
    f.start([](ScriptedPort& p) { p.gateOn = "pause"; });
    ASSERT_TRUE(f.heard.waitFor(SessionEvent::Kind::outcome));
    f.session->command({Command::Kind::pause});
    ASSERT_TRUE(f.port->waitAtGate());
    f.session->command({Command::Kind::seek, 10s});
    f.session->command({Command::Kind::volume, {}, 20});
    f.session->command({Command::Kind::seek, 20s});
    f.session->command({Command::Kind::volume, {}, 30});
    f.session->command({Command::Kind::mute, {}, 1});
    f.port->open();
    ASSERT_TRUE(f.heard.waitFor(SessionEvent::Kind::command,
                                [](const SessionEvent& e) { return e.command.kind == Command::Kind::mute; }));
    EXPECT_EQ(f.port->calls(),
              (std::vector<std::string>{"push", "pause", "seek 20", "volume 30", "mute on"}));
    EXPECT_EQ(f.port->mostInFlight(), 1);
    // The poll after the commands shows their effect.
    EXPECT_TRUE(f.heard.waitFor(SessionEvent::Kind::status, [](const SessionEvent& e) {
        return e.status.volume == 30 && e.status.mute == true &&
               e.status.state == cast::TransportState::paused;
    }));
}

TEST(Session, AFaultOnACommandIsHeardAndTheSessionGoesOn) {
    Fixture f;
    f.start([](ScriptedPort& p) { p.faultOn = "seek"; });
    ASSERT_TRUE(f.heard.waitFor(SessionEvent::Kind::outcome));
    f.session->command({Command::Kind::seek, 5s});
    const auto heard = f.heard.waitFor(SessionEvent::Kind::command);
    ASSERT_TRUE(heard);
    EXPECT_EQ(heard->call.outcome, cast::CallOutcome::refused);
    EXPECT_EQ(heard->call.code, 701);
    f.session->command({Command::Kind::pause});
    EXPECT_TRUE(
        f.heard.waitFor(SessionEvent::Kind::command, [](const SessionEvent& e) { return e.call.ok(); }));
}

TEST(Session, ADeviceThatStopsAnsweringIsLetGoAfterTheMissedAnswerLimit) {
    Fixture f;
    f.start([](ScriptedPort& p) { p.answersBeforeSilence = 4; });
    ASSERT_TRUE(f.heard.waitFor(SessionEvent::Kind::unresponsive));
    // Commands after that go nowhere.
    const std::size_t callsBefore = f.port->calls().size();
    f.session->command({Command::Kind::stop});
    f.session->end();
    EXPECT_EQ(f.port->calls().size(), callsBefore);
}

TEST(Session, EndStopsTheCallInFlightAndTheViewHearsNothingMore) {
    Fixture f;
    f.start([](ScriptedPort& p) { p.gateOn = "stop"; });
    ASSERT_TRUE(f.heard.waitFor(SessionEvent::Kind::outcome));
    f.session->command({Command::Kind::stop});
    ASSERT_TRUE(f.port->waitAtGate());
    f.session->end();  // returns once the worker has joined: the gate saw the stop
    const std::size_t heard = f.heard.count();
    f.session->command({Command::Kind::pause});
    f.session.reset();
    EXPECT_EQ(f.heard.count(), heard);
}

// A session ended before its local file is offered gets a stopped push: the offer starts nothing and the
// device hears nothing.
TEST(Session, AStopBeforeTheOfferEndsThePushStopped) {
    ScriptedPort port(nullptr);
    PushRequest request;
    LocalFile local;
    local.offer = std::make_shared<server::LocalFileOffer>();
    local.deviceIp = "127.0.0.1";
    local.localIp = "127.0.0.1";
    local.ansiPath = local.nativePath = "/nonexistent/clip.mp4";
    request.media = local;
    StopWait wait;
    wait.stop();
    const PushReport report = pushAndConfirm(port, request, fastOptions(), wait);
    EXPECT_EQ(report.outcome, PushOutcome::stopped);
    EXPECT_EQ(report.offered.status, server::OfferStatus::stopped);
    EXPECT_TRUE(port.calls().empty());
    EXPECT_FALSE(server::mediaServerStarted(local.offer->mediaServer()));
}

// The command-line tool's session: attached to a device as it plays, or after a push without confirmation,
// it makes only the calls it is given (no poll after the outcome, after a command or on an idle period), each
// answered by its command's event; status and readVolume carry what the device said.
TEST(Session, ASessionThatDoesNotFollowMakesOnlyTheCallsItIsGiven) {
    SessionOptions options = fastOptions();
    options.follows = false;
    options.pollInterval = 1ms;  // idle periods come often: any poll of the session's own would show
    ScriptedPort* port = nullptr;
    Heard heard;
    auto session = std::make_unique<Session>(
        [&port](platform::StopSignal* stop) {
            auto made = std::make_unique<ScriptedPort>(stop);
            port = made.get();
            return made;
        },
        options, heard.view());
    ASSERT_TRUE(session->attach());
    EXPECT_FALSE(session->attach());
    const auto answered = [&](Command::Kind kind) {
        session->command({kind});
        return heard.waitFor(SessionEvent::Kind::command,
                             [kind](const SessionEvent& e) { return e.command.kind == kind; });
    };
    const auto status = answered(Command::Kind::status);
    ASSERT_TRUE(status);
    EXPECT_TRUE(status->call.ok());
    EXPECT_EQ(status->status.state, cast::TransportState::playing);
    EXPECT_EQ(status->status.volume, 40);
    EXPECT_EQ(status->status.mute, false);
    const auto volume = answered(Command::Kind::readVolume);
    ASSERT_TRUE(volume);
    EXPECT_TRUE(volume->call.ok());
    EXPECT_EQ(volume->status.volume, 40);
    ASSERT_TRUE(answered(Command::Kind::pause));
    session->end();
    EXPECT_EQ(port->calls(true), (std::vector<std::string>{"poll", "volume?", "pause"}));
    for (const SessionEvent& e : heard.events()) EXPECT_EQ(e.kind, SessionEvent::Kind::command);

    // A push without confirmation: its outcome, and no poll after it.
    Heard pushed;
    session = std::make_unique<Session>(
        [&port](platform::StopSignal* stop) {
            auto made = std::make_unique<ScriptedPort>(stop);
            port = made.get();
            return made;
        },
        options, pushed.view());
    PushRequest request;
    request.media = cast::addressOffer(kAddress);
    request.confirm = false;
    session->push(plainPush(std::move(request)));
    const auto outcome = pushed.waitFor(SessionEvent::Kind::outcome);
    ASSERT_TRUE(outcome);
    EXPECT_EQ(outcome->report.outcome, PushOutcome::pushed);
    EXPECT_TRUE(outcome->controlling);
    EXPECT_FALSE(session->attach());  // pushed already
    session->end();
    EXPECT_EQ(port->calls(true), std::vector<std::string>{"push"});
}

// Without a port that takes commands (a Fling receiver's), attach takes nothing.
TEST(Session, AttachNeedsAPortThatTakesCommands) {
    Session withoutPort([](platform::StopSignal*) { return nullptr; }, fastOptions(), {});
    EXPECT_FALSE(withoutPort.attach());
    Session fling(
        [](platform::StopSignal* stop) {
            auto made = std::make_unique<ScriptedPort>(stop);
            made->abilitiesGiven = {false, false};
            return made;
        },
        fastOptions(), {});
    EXPECT_FALSE(fling.attach());
}

// A television that asks its user to allow this device stays TRANSITIONING, fetching nothing: the view hears
// that it asks, and once it is STOPPED (the user answered) it is sent Play again; playing still needs the
// evidence of a position that moves. One that never leaves TRANSITIONING is waited for until the stop.
TEST(Session, ATelevisionAskingToAllowUsIsSentPlayAgainOnceItAnswers) {
    struct Case {
        const char* name;
        bool answers;
        PushOutcome outcome;
        std::vector<std::string> commands;
    };
    const std::vector<Case> cases = {
        {"answers", true, PushOutcome::playing, {"play"}},
        {"never answers: ended by the stop", false, PushOutcome::stopped, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port;
        port.model.state = cast::TransportState::transitioning;
        PushRequest request;
        request.media = cast::addressOffer("http://10.0.0.2/clip.mp4");
        SessionOptions options;
        options.confirmInterval = 100ms;
        options.confirm.limit = 3000ms;  // raised to 30 s past the ask while the television asks
        StopWait wait;
        int asked = 0;
        const PushReport report = pushAndConfirm(port, request, options, wait, [&](const SessionEvent& e) {
            if (e.kind != SessionEvent::Kind::askingToAllow) return;
            ++asked;
            if (c.answers)
                port.change([](ScriptedPort& p) { p.model.state = cast::TransportState::stopped; });
            else
                wait.stop();
        });
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.allowed, c.answers);
        EXPECT_EQ(port.commands(), c.commands);
    }
}
