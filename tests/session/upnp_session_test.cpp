// The session over the UPnP renderer's port against scripted loopback renderers: the push and its
// confirmation on renderers that play, keep a stale duration, hold another URI, refuse, fault or never answer
// (one poll in flight, GetTransportInfo then GetPositionInfo), a session that ends while the renderer
// stays silent, the push once more without metadata after the renderer stopped it unfetched, and a seek in
// the units the renderer allows.
#include "session/bridge_push.h"
#include "session/device_ports.h"
#include "session/session.h"

#include "renderer_replies.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::session;
using namespace std::chrono_literals;
using testkit::Script;
using testkit::ScriptedServer;
using upnp::testing::actionOf;
using upnp::testing::actionReply;
using upnp::testing::faultReply;
using upnp::testing::poll;
using upnp::testing::takesPush;

namespace {

constexpr const char* kAddress = "http://10.0.0.2/clip.mp4";

std::shared_ptr<discovery::CastDevice> renderer(std::uint16_t port) {
    auto record = std::make_shared<discovery::CastDevice>();
    record->update(
        [&](discovery::CastDeviceFields& fields) { fields = upnp::testing::loopbackRenderer(port, false); });
    return record;
}

SessionOptions quick(std::chrono::milliseconds limit) {
    SessionOptions options;
    options.confirm.limit = limit;
    options.confirmInterval = 100ms;
    return options;
}

}  // namespace

TEST(UpnpSession, ConfirmationAgainstScriptedRenderers) {
    Script plays;
    poll(plays, "TRANSITIONING", "0:00:00", "0:00:00", kAddress);
    poll(plays, "PLAYING", "0:00:00", "0:00:30", kAddress);
    poll(plays, "PLAYING", "0:00:01", "0:00:30", kAddress);
    Script staleDuration;  // the previous media's duration, a position that never moves
    for (int i = 0; i < 40; ++i) poll(staleDuration, "PLAYING", "0:00:00", "0:00:05", kAddress);
    Script foreign;
    poll(foreign, "PLAYING", "0:00:07", "0:00:20", "http://10.0.0.2/previous.mp4");
    poll(foreign, "PLAYING", "0:00:08", "0:00:20", "http://10.0.0.2/previous.mp4");
    Script refuses;
    poll(refuses, "TRANSITIONING", "0:00:00", "0:00:00", kAddress);
    poll(refuses, "STOPPED", "0:00:00", "0:00:00", kAddress);
    poll(refuses, "STOPPED", "0:00:00", "0:00:00", kAddress);
    struct Case {
        const char* name;
        Script polls;
        std::chrono::milliseconds limit;
        PushOutcome outcome;
        RefusalReason reason;
        int faultCode;
    } cases[] = {
        {"plays", plays, 3000ms, PushOutcome::playing, RefusalReason::none, 0},
        {"theStaleDurationTrap", staleDuration, 800ms, PushOutcome::unconfirmed, RefusalReason::none, 0},
        {"holdsAnotherUri", foreign, 3000ms, PushOutcome::refused, RefusalReason::foreignUri, 0},
        {"stops", refuses, 3000ms, PushOutcome::refused, RefusalReason::stopped, 0},
        {"faults", Script().answer(faultReply(716, "Resource not found")), 3000ms, PushOutcome::refused,
         RefusalReason::fault, 716},
        {"neverAnswers", Script().silent(), 500ms, PushOutcome::noAnswer, RefusalReason::none, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({takesPush(), c.polls});
        const auto port = makeDevicePort(renderer(fake.port()), nullptr, {300, 300});
        PushRequest request;
        request.media = cast::addressOffer(kAddress);
        StopWait wait;
        const PushReport report = pushAndConfirm(*port, request, quick(c.limit), wait);
        EXPECT_EQ(report.outcome, c.outcome);
        EXPECT_EQ(report.reason, c.reason);
        EXPECT_EQ(report.fault.code, c.faultCode);
        fake.stop();
        // The push, then one poll in flight at a time: the requests alternate, transport first.
        const auto got = fake.received();
        ASSERT_GE(got.size(), 3u);
        EXPECT_EQ(actionOf(got[2].bytes), "Play");
        for (std::size_t i = 3; i + 1 < got.size() && c.outcome != PushOutcome::noAnswer; i += 2) {
            EXPECT_EQ(actionOf(got[i].bytes), "GetTransportInfo") << i;
            EXPECT_EQ(actionOf(got[i + 1].bytes), "GetPositionInfo") << i;
        }
    }
}

// The session ends while the renderer keeps a poll unanswered: the call stops and the worker joins, long
// before the call's own deadline would.
TEST(UpnpSession, EndingTheSessionStopsAPollInFlight) {
    ScriptedServer fake({takesPush(), Script().silent()}, {.patienceMs = 5000});
    std::mutex lock;
    std::condition_variable changed;
    bool confirming = false;
    Session session(
        [&](platform::StopSignal* stop) {
            return makeDevicePort(renderer(fake.port()), stop, {30000, 30000});
        },
        quick(60000ms),
        [&](const SessionEvent& e) {
            std::lock_guard<std::mutex> hold(lock);
            if (e.kind == SessionEvent::Kind::confirming) confirming = true;
            changed.notify_all();
        });
    PushRequest request;
    request.media = cast::addressOffer(kAddress);
    session.push(plainPush(std::move(request)));
    {
        std::unique_lock<std::mutex> hold(lock);
        ASSERT_TRUE(changed.wait_for(hold, 5s, [&] { return confirming; }));
    }
    // The first poll has arrived and waits for its answer. Without the stop, the end would wait 30 s for the
    // poll's deadline (the test's own time-out catches that).
    ASSERT_TRUE(fake.waitForReceived(4, 5000));
    session.end();
    fake.stop();
    EXPECT_GE(fake.received().size(), 3u);
}

// The session ends while a Fling receiver holds the push's writes unread: the push stops and the worker joins
// long before the writes' own deadline.
TEST(FlingSession, EndingTheSessionStopsAPushInFlight) {
    ScriptedServer fake({Script().hold()}, {.patienceMs = 8000, .receiveBuffer = 4096});
    auto record = std::make_shared<discovery::CastDevice>();
    record->update([&](discovery::CastDeviceFields& f) {
        f.kind = discovery::kFlingReceiver;
        discovery::copyField(f.ip, "127.0.0.1");
        f.port = fake.port();
        discovery::copyField(f.hostPort, "127.0.0.1:" + std::to_string(fake.port()));
    });
    Session session([&](platform::StopSignal* stop) { return makeDevicePort(record, stop); }, quick(60000ms),
                    {});
    PushRequest request;
    // So large that the unread bytes fill every buffer: the writes wait for their 5 s deadline.
    request.media = cast::addressOffer("http://10.0.0.2/" + std::string(8 << 20, 'x'));
    session.push(plainPush(std::move(request)));
    ASSERT_TRUE(fake.waitForConnections(1, 5000));
    const auto start = std::chrono::steady_clock::now();
    session.end();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);  // a hang bound, below the writes' 5 s
    fake.stop();
}

namespace {

constexpr const char* kSeekDescription =
    "<?xml version=\"1.0\"?><root xmlns=\"urn:schemas-upnp-org:device-1-0\"><device><serviceList><service>"
    "<serviceType>urn:schemas-upnp-org:service:AVTransport:1</serviceType>"
    "<controlURL>/upnp/control/rendertransport1</controlURL><SCPDURL>/avt.xml</SCPDURL></service>"
    "</serviceList></device></root>";

std::string seekScpd(const std::string& allowed) {
    return "<?xml version=\"1.0\"?><scpd xmlns=\"urn:schemas-upnp-org:service-1-0\"><serviceStateTable>"
           "<stateVariable><name>A_ARG_TYPE_SeekMode</name><allowedValueList>" +
           allowed + "</allowedValueList></stateVariable></serviceStateTable></scpd>";
}

// What the renderer was asked, in order: each SOAP action with its unit ("Seek ABS_TIME"), each GET's path.
std::vector<std::string> asked(ScriptedServer& fake) {
    std::vector<std::string> out;
    for (const testkit::Received& r : fake.received()) {
        if (r.bytes.rfind("GET ", 0) == 0) {
            out.push_back(r.bytes.substr(0, r.bytes.find(" HTTP/")));
            continue;
        }
        std::string action = actionOf(r.bytes);
        const std::size_t unit = r.bytes.find("<Unit>");
        if (unit != std::string::npos)
            action += " " + r.bytes.substr(unit + 6, r.bytes.find("</Unit>") - unit - 6);
        out.push_back(action);
    }
    return out;
}

}  // namespace

// A seek the renderer refuses in REL_TIME (701 or 710) goes again in the units its AVTransport's SCPD allows,
// REL_TIME, ABS_TIME, then ABS_COUNT; the unit taken is the next seek's, and the SCPD is read once.
TEST(UpnpSession, ASeekRefusedInItsUnitGoesInTheUnitsTheRendererAllows) {
    const std::string refusedUnit = faultReply(710, "Seek mode not supported");
    struct Case {
        const char* name;
        std::string firstReply;            // to the Seek in REL_TIME
        std::string allowed;               // the SCPD's allowed values
        std::vector<std::string> replies;  // to the Seeks after the SCPD, in order
        cast::CallOutcome outcome;
        int code;
        std::vector<std::string> asked;  // both seeks' requests
    };
    const std::vector<Case> cases = {
        {"absolute time taken",
         refusedUnit,
         "<allowedValue>ABS_TIME</allowedValue><allowedValue>ABS_COUNT</allowedValue>",
         {actionReply("Seek"), actionReply("Seek")},
         cast::CallOutcome::done,
         0,
         {"Seek REL_TIME", "GET /desc.xml", "GET /avt.xml", "Seek ABS_TIME", "Seek ABS_TIME"}},
        {"701, then the count",
         faultReply(701, "Transition not available"),
         "<allowedValue>REL_TIME</allowedValue><allowedValue>ABS_COUNT</allowedValue>",
         {actionReply("Seek"), actionReply("Seek")},
         cast::CallOutcome::done,
         0,
         {"Seek REL_TIME", "GET /desc.xml", "GET /avt.xml", "Seek ABS_COUNT", "Seek ABS_COUNT"}},
        {"every unit refused",
         refusedUnit,
         "<allowedValue>ABS_TIME</allowedValue><allowedValue>ABS_COUNT</allowedValue>",
         {refusedUnit, refusedUnit, refusedUnit, refusedUnit, refusedUnit},
         cast::CallOutcome::refused,
         710,
         {"Seek REL_TIME", "GET /desc.xml", "GET /avt.xml", "Seek ABS_TIME", "Seek ABS_COUNT",
          "Seek REL_TIME", "Seek ABS_TIME", "Seek ABS_COUNT"}},
        {"no other unit allowed",
         refusedUnit,
         "<allowedValue>TRACK_NR</allowedValue>",
         {refusedUnit},
         cast::CallOutcome::refused,
         710,
         {"Seek REL_TIME", "GET /desc.xml", "GET /avt.xml", "Seek REL_TIME"}},
        {"a target out of reach asks nothing more",
         faultReply(711, "Illegal seek target"),
         "",
         {faultReply(711, "Illegal seek target")},
         cast::CallOutcome::refused,
         711,
         {"Seek REL_TIME", "Seek REL_TIME"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The control connection closes after each reply, so that the description's connection comes between.
        std::vector<Script> scripts = {Script().answer(c.firstReply).close()};
        const std::string scpd = seekScpd(c.allowed);
        if (c.firstReply != faultReply(711, "Illegal seek target"))
            scripts.push_back(Script()
                                  .respond([&scpd](const std::string& request) {
                                      return testkit::httpReply(
                                          request.rfind("GET /desc.xml", 0) == 0 ? kSeekDescription : scpd,
                                          "Content-Type: text/xml\r\n");
                                  })
                                  .respond([&scpd](const std::string&) {
                                      return testkit::httpReply(scpd, "Content-Type: text/xml\r\n");
                                  })
                                  .close());
        for (const std::string& reply : c.replies) scripts.push_back(Script().answer(reply).close());
        ScriptedServer fake(scripts);
        auto record = renderer(fake.port());
        record->update([](discovery::CastDeviceFields& f) {
            return discovery::copyField(f.descriptionPath, "/desc.xml");
        });
        const auto port = makeDevicePort(record, nullptr, {1000, 1000});
        const cast::CallResult first = port->seek(5s);
        const cast::CallResult second = port->seek(6s);
        EXPECT_EQ(first.outcome, c.outcome) << first.text;
        EXPECT_EQ(first.code, c.code);
        EXPECT_EQ(second.outcome, c.outcome) << second.text;
        fake.stop();
        EXPECT_EQ(asked(fake), c.asked);
    }
}

// A renderer that took the push and stopped it at once, never having played, gets it once more with empty
// metadata, and plays; one that stopped after it played is left as it is.
TEST(UpnpSession, APushStoppedUnfetchedGoesOnceMoreWithoutMetadata) {
    Script stopsAtOnce;
    poll(stopsAtOnce, "TRANSITIONING", "0:00:00", "0:00:00", kAddress);
    poll(stopsAtOnce, "STOPPED", "0:00:00", "0:00:00", kAddress);
    poll(stopsAtOnce, "STOPPED", "0:00:00", "0:00:00", kAddress).close();
    Script plays;
    poll(plays, "PLAYING", "0:00:00", "0:00:30", kAddress);
    poll(plays, "PLAYING", "0:00:01", "0:00:30", kAddress);
    Script stopsAfterPlaying;
    poll(stopsAfterPlaying, "PLAYING", "0:00:00", "0:00:30", kAddress);
    poll(stopsAfterPlaying, "STOPPED", "0:00:00", "0:00:30", kAddress);
    poll(stopsAfterPlaying, "STOPPED", "0:00:00", "0:00:30", kAddress).close();
    const std::vector<std::string> onePush = {"Stop", "SetAVTransportURI", "Play"};
    const std::vector<std::string> polls3 = {"GetTransportInfo", "GetPositionInfo",  "GetTransportInfo",
                                             "GetPositionInfo",  "GetTransportInfo", "GetPositionInfo"};
    const auto join = [](std::vector<std::vector<std::string>> parts) {
        std::vector<std::string> out;
        for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        const char* name;
        std::vector<Script> scripts;  // by connection: the push's, then the polls'
        PushOutcome outcome;
        std::vector<bool> metadata;  // per SetAVTransportURI: it carried metadata
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases = {
        {"stopped at once",
         {takesPush(), stopsAtOnce, takesPush(), plays},
         PushOutcome::playing,
         {true, false},
         join({onePush,
               polls3,
               onePush,
               {"GetTransportInfo", "GetPositionInfo", "GetTransportInfo", "GetPositionInfo"}})},
        {"stopped after playing",
         {takesPush(), stopsAfterPlaying},
         PushOutcome::refused,
         {true},
         join({onePush, polls3})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake(c.scripts);
        const auto record = renderer(fake.port());
        const auto port = makeDevicePort(record, nullptr, {1000, 1000});
        StopWait wait;
        upnp::SinkStore sinks;
        std::vector<std::string> notes;
        const ChosenPush chosen = pushChoosing(
            *port, record->snapshot(),
            choosingPush(AddressSource{kAddress, {}, {}, {}}, nullptr, "127.0.0.1", media::Choice::direct),
            quick(3000ms), wait, sinks, {}, [&notes](const std::string& note) { notes.push_back(note); });
        EXPECT_EQ(chosen.report.outcome, c.outcome);
        EXPECT_EQ(chosen.emptyMetadata, c.metadata.size() == 2);
        EXPECT_EQ(notes.size(), c.metadata.size() - 1);
        fake.stop();
        std::vector<std::string> actions;
        std::vector<bool> metadata;
        for (const testkit::Received& r : fake.received()) {
            actions.push_back(actionOf(r.bytes));
            if (actions.back() == "SetAVTransportURI")
                metadata.push_back(r.bytes.find("<CurrentURIMetaData></CurrentURIMetaData>") ==
                                   std::string::npos);
        }
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(metadata, c.metadata);
    }
}
