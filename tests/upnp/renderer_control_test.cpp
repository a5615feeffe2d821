// The control calls against scripted loopback renderers: every reply judged into done / fault / failed / no
// answer, and one connection reused while the renderer keeps it.
#include "upnp/renderer_control.h"

#include "renderer_replies.h"
#include "scripted_server.h"
#include "test_kit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::cast;
using namespace mivuno::upnp;
using namespace std::chrono_literals;
using mivuno::upnp::testing::actionOf;
using mivuno::upnp::testing::actionReply;
using mivuno::upnp::testing::faultReply;
using mivuno::upnp::testing::poll;
using mivuno::upnp::testing::positionReply;
using mivuno::upnp::testing::transportReply;
using testkit::Script;
using testkit::ScriptedServer;

namespace {

// actionReply names the AVTransport type by default, so replies to volume and mute calls pass this
// one instead.
constexpr const char* kRcUrn = "urn:schemas-upnp-org:service:RenderingControl:1";

// With renderingControl false the device has no RenderingControl path, which is how a test gets a
// renderer without volume and mute.
discovery::CastDeviceFields renderer(std::uint16_t port, bool renderingControl = true) {
    return mivuno::upnp::testing::loopbackRenderer(port, renderingControl);
}

// The "silent" case below expects the text "no answer within 0.5 s", which follows from these 500
// ms. Changing them means changing that text too.
const ControlOptions kQuick{500, 500};

}  // namespace

// The script answers by position, not by action name, so the calls below have to keep the order of
// the eleven replies. A call added or moved would be given the reply of another action.
TEST(RendererControl, EveryCallOnOneReusedConnection) {
    ScriptedServer fake(
        {Script()
             .answer(actionReply("Play"))
             .answer(actionReply("Pause"))
             .answer(actionReply("Seek"))
             .answer(transportReply("PAUSED_PLAYBACK"))
             .answer(positionReply("0:00:20.500", "0:00:30"))
             .answer(actionReply("GetMediaInfo", {{"CurrentURI", "http://10.0.0.2/a.mp4?x=1&amp;y=2"},
                                                  {"MediaDuration", "NOT_IMPLEMENTED"}}))
             .answer(actionReply("SetVolume", {}, kRcUrn))
             .answer(actionReply("GetVolume", {{"CurrentVolume", "30"}}, kRcUrn))
             .answer(actionReply("SetMute", {}, kRcUrn))
             .answer(actionReply("GetMute", {{"CurrentMute", "1"}}, kRcUrn))
             .answer(actionReply("Stop"))});
    RendererControl control(renderer(fake.port()), kQuick);
    EXPECT_TRUE(control.play().ok());
    EXPECT_TRUE(control.pause().ok());
    EXPECT_TRUE(control.seek(20s).ok());
    const auto transport = control.transportInfo();
    ASSERT_TRUE(transport.ok()) << transport.text;
    // The renderer's PAUSED_PLAYBACK is mapped to the enum value, so callers don't compare the
    // wire spelling.
    EXPECT_EQ(transport.value.state, TransportState::paused);
    const auto position = control.positionInfo();
    ASSERT_TRUE(position.ok());
    // The fraction of a second survives: "0:00:20.500" is 20 s and 500 ms, thus 20500 ms.
    EXPECT_EQ(position.value.position, 20500ms);
    EXPECT_EQ(position.value.duration, 30000ms);
    const auto media = control.mediaInfo();
    ASSERT_TRUE(media.ok());
    // The reply carries the ampersand as an XML entity, and the caller gets the plain address
    // back.
    EXPECT_EQ(media.value.currentUri, "http://10.0.0.2/a.mp4?x=1&y=2");
    EXPECT_FALSE(media.value.duration);  // NOT_IMPLEMENTED is unknown, never 0:00:00
    EXPECT_TRUE(control.setVolume(30).ok());
    const auto volume = control.volume();
    ASSERT_TRUE(volume.ok());
    EXPECT_EQ(volume.value, 30);
    EXPECT_TRUE(control.setMute(true).ok());
    const auto mute = control.mute();
    ASSERT_TRUE(mute.ok());
    EXPECT_TRUE(mute.value);
    EXPECT_TRUE(control.stop().ok());
    // Stopped before the counters and the record are read, so nothing can be added to them any
    // more.
    fake.stop();
    // One connection for eleven calls shows that the control object holds on to it between calls.
    EXPECT_EQ(fake.connections(), 1);
    const auto got = fake.received();
    // Guards the indexes below: got[2] is the Seek and got[6] the SetVolume, counted from 0 in
    // call order.
    ASSERT_EQ(got.size(), 11u);
    // The 20 s passed to seek go out as "0:00:20" with the unit REL_TIME.
    EXPECT_NE(got[2].bytes.find("<Unit>REL_TIME</Unit><Target>0:00:20</Target>"), std::string::npos);
    // rfind with position 0 can match only at the very start, so this tests the request line
    // itself. RenderingControl actions go to their own control path over the same connection.
    EXPECT_EQ(got[6].bytes.rfind("POST /upnp/control/rendercontrol1 HTTP/1.1\r\n", 0), 0u);
    EXPECT_NE(got[6].bytes.find("SOAPAction: \"urn:schemas-upnp-org:service:RenderingControl:1#SetVolume\""),
              std::string::npos);
    EXPECT_NE(got[6].bytes.find("<DesiredVolume>30</DesiredVolume>"), std::string::npos);
}

// transportInfo is the call under test because it needs a value from the reply. That makes a 200
// with the body "fine" a failure here, while a plain action would count it as done. A fault makes
// the outcome refused whether it comes with HTTP 500 or with 200; an HTTP error without a fault is
// only failed.
TEST(RendererControl, RepliesJudged) {
    // A port with no listener, so that connecting to it is refused at once instead of timing out.
    const std::uint16_t closed = testkit::unusedLoopbackPort();
    struct Case {
        const char* name;
        Script script;
        // False sends the call to the closed port; the fake still runs but sees nothing.
        bool useFake;
        CallOutcome outcome;
        int faultCode;
        const char* text;
    } cases[] = {
        {"fault", Script().answer(faultReply(402, "Invalid Args")), true, CallOutcome::refused, 402,
         "402 Invalid Args"},
        {"faultWith200",
         Script().answer(testkit::httpReply(
             "<?xml version=\"1.0\"?><s:Envelope "
             "xmlns:s=\"x\"><s:Body><s:Fault><detail><UPnPError><errorCode>718</"
             "errorCode><errorDescription>Invalid "
             "InstanceID</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>")),
         true, CallOutcome::refused, 718, "718 Invalid InstanceID"},
        {"httpErrorWithoutFault", Script().answer(testkit::httpReply("", "", "503 Service Unavailable")),
         true, CallOutcome::failed, 0, "HTTP 503 without a SOAP fault"},
        {"okWithoutTheValue", Script().answer(testkit::httpReply("fine")), true, CallOutcome::failed, 0,
         "a reply without the values asked for"},
        {"closesWithoutReply", Script().readRequest().close(), true, CallOutcome::failed, 0,
         "closed before a reply"},
        {"silent", Script().silent(), true, CallOutcome::noAnswer, 0, "no answer within 0.5 s"},
        {"refused", Script().silent(), false, CallOutcome::failed, 0, "could not connect"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({c.script});
        RendererControl control(renderer(c.useFake ? fake.port() : closed), kQuick);
        const auto start = std::chrono::steady_clock::now();
        const auto result = control.transportInfo();
        // The connect and answer limits add up to 1000 ms at worst, which leaves 500 ms of slack.
        // A hidden second attempt after a silent first one would use that up.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
        EXPECT_EQ(result.outcome, c.outcome);
        // The code is given both in the fault and directly in the result, and both stay 0 when the
        // renderer sent no fault.
        EXPECT_EQ(result.fault.code, c.faultCode);
        EXPECT_EQ(result.code, c.faultCode);
        EXPECT_EQ(result.text, c.text);
    }
}

// Actions without out-arguments are judged by the HTTP status, so an empty body and an unrelated
// element both count as done.
TEST(RendererControl, ActionWith2xxAndAnyBodyIsDoneAndNoRenderingControlIsFailed) {
    ScriptedServer fake({Script().answer(testkit::httpReply("")).answer(testkit::httpReply("<odd/>"))});
    RendererControl control(renderer(fake.port(), false), kQuick);
    EXPECT_TRUE(control.pause().ok());
    EXPECT_TRUE(control.stop().ok());
    const auto volume = control.volume();
    EXPECT_EQ(volume.outcome, CallOutcome::failed);
    // The missing service is reported by name, which tells it from a renderer that failed to
    // answer.
    EXPECT_EQ(volume.text, "the device names no RenderingControl service");
    EXPECT_EQ(control.setVolume(101).outcome, CallOutcome::failed);
    fake.stop();
    // Two requests are the pause and the stop. The volume calls end before anything is written.
    EXPECT_EQ(fake.received().size(), 2u);  // nothing sent for the RenderingControl calls
}

// The listener leaves the connect attempt pending, so the first limit of 300 ms runs out. The
// outcome is the same as for a renderer that accepts and stays silent; connectTimedOut() is what
// tells the two apart.
TEST(RendererControl, ConnectTimeOutIsNoAnswer) {
    const mivuno::upnp::testing::FullListener full;
    RendererControl control(renderer(full.port()), {300, 600});
    const auto result = control.play();
    EXPECT_EQ(result.outcome, CallOutcome::noAnswer);
    EXPECT_TRUE(control.connectTimedOut());
}
