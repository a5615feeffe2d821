// AVTransport and RenderingControl control calls: requests byte for byte against fixtures, replies
// (responses, faults of every spelling, bad replies) read into values.
#include "test_kit.h"
#include "upnp/avtransport_control.h"
#include "upnp/rendering_control.h"
#include "upnp/soap_reply.h"

#include <gtest/gtest.h>

#include <functional>

using namespace mivuno::cast;
using namespace mivuno::upnp;
using mivuno::testkit::fixture;
using namespace std::chrono_literals;

namespace {

// The third field, the service URN, is left empty here; the builders still have to produce a full
// request from it.
const ControlTarget kTransport{"/upnp/control/rendertransport1", "192.168.1.20:49152", {}};
const ControlTarget kRendering{"/RenderingControl/ctrl", "192.168.1.20:49152", {}};

// A response envelope around one action element, as a renderer sends it.
std::string response(std::string_view action, std::string_view arguments) {
    // The action goes in without its Response suffix and the arguments as raw XML, so callers
    // escape them. The namespace names AVTransport even for GetVolume or GetMute, whose replies
    // are still expected to be read: the parsers must not depend on it.
    return std::string(
               "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">"
               "<s:Body><u:") +
           std::string(action) + "Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">" +
           std::string(arguments) + "</u:" + std::string(action) + "Response></s:Body></s:Envelope>";
}

}  // namespace

TEST(ControlSoap, RequestsMatchFixturesByteForByte) {
    struct Case {
        const char* file;
        std::function<std::optional<std::string>()> build;
    } cases[] = {
        {"play_request.http", [] { return playRequest(kTransport); }},
        {"pause_request.http", [] { return pauseRequest(kTransport); }},
        {"stop_request.http", [] { return stopRequest(kTransport); }},
        {"seek_request.http", [] { return seekRequest(kTransport, 3723900ms); }},
        {"get_transport_info_request.http", [] { return getTransportInfoRequest(kTransport); }},
        {"get_position_info_request.http", [] { return getPositionInfoRequest(kTransport); }},
        {"get_media_info_request.http", [] { return getMediaInfoRequest(kTransport); }},
        {"play_request_avt2.http",
         [] {
             return playRequest(
                 {kTransport.controlPath, kTransport.hostPort, "urn:schemas-upnp-org:service:AVTransport:2"});
         }},
        {"get_volume_request.http", [] { return getVolumeRequest(kRendering); }},
        {"set_volume_request.http", [] { return setVolumeRequest(kRendering, 30); }},
        {"get_mute_request.http", [] { return getMuteRequest(kRendering); }},
        {"set_mute_request.http", [] { return setMuteRequest(kRendering, true); }},
    };
    for (const Case& c : cases) {
        const std::string expected = fixture(std::string("fixtures/control/") + c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        // The optional is compared as it is: an empty one equals no string, so a refused request
        // fails here without being dereferenced.
        EXPECT_EQ(c.build(), expected) << c.file;
    }
}

TEST(ControlSoap, UnsafeTargetsAndValuesBuildNothing) {
    // Each target spoils one field: blanks or line breaks in the path or host, an empty path or
    // host, or quotes, markup or an ampersand in the URN. isSafeRequestField accepts an empty
    // string, so empty paths and hosts need a refusal of their own.
    const ControlTarget unsafe[] = {
        {"/ctl HTTP/1.1\r\nX: y", "10.0.0.1:80", {}},
        {"/ctl", "10.0.0.1:80\r\nX: y", {}},
        {"", "10.0.0.1:80", {}},
        {"/ctl", "", {}},
        {"/ctl", "10.0.0.1:80", "urn:x\"#Play\r\n"},
        {"/ctl", "10.0.0.1:80", "urn:a\"><evil/>"},
        {"/ctl", "10.0.0.1:80", "urn:a&b"},
    };
    for (const ControlTarget& t : unsafe) {
        EXPECT_EQ(playRequest(t), std::nullopt) << t.controlPath << " " << t.hostPort << " " << t.serviceUrn;
        EXPECT_EQ(getVolumeRequest(t), std::nullopt) << t.controlPath;
    }
    // The accepted volumes are 0 to 100 inclusive: -1 and 101 give no request, while both limits
    // are written out as plain decimals.
    EXPECT_EQ(setVolumeRequest(kRendering, -1), std::nullopt);
    EXPECT_EQ(setVolumeRequest(kRendering, 101), std::nullopt);
    EXPECT_NE(setVolumeRequest(kRendering, 0)->find("<DesiredVolume>0</DesiredVolume>"), std::string::npos);
    EXPECT_NE(setVolumeRequest(kRendering, 100)->find("<DesiredVolume>100</DesiredVolume>"),
              std::string::npos);
    EXPECT_NE(setMuteRequest(kRendering, false)->find("<DesiredMute>0</DesiredMute>"), std::string::npos);
    // A zero seek still yields a full time, with one digit for the hours and two each for minutes
    // and seconds.
    EXPECT_NE(seekRequest(kTransport, 0ms)->find("<Target>0:00:00</Target>"), std::string::npos);
    // The seek's units: a time in REL_TIME and ABS_TIME, whole seconds as the count of ABS_COUNT.
    struct Unit {
        const char* unit;
        const char* arguments;  // nullptr: no request
    };
    // The unit is matched as a whole: TRACK_NR is refused, and so is REL_TIME with markup behind
    // it, which would otherwise close the element and add another.
    for (const Unit& u : std::vector<Unit>{
             {"REL_TIME", "<Unit>REL_TIME</Unit><Target>1:02:03</Target>"},
             {"ABS_TIME", "<Unit>ABS_TIME</Unit><Target>1:02:03</Target>"},
             {"ABS_COUNT", "<Unit>ABS_COUNT</Unit><Target>3723</Target>"},
             {"TRACK_NR", nullptr},
             {"REL_TIME</Unit><X>", nullptr},
         }) {
        // 3723900 ms is 3723 whole seconds, that is 1 h 2 min 3 s; the remaining 900 ms are
        // dropped, not rounded up, in both forms.
        const std::optional<std::string> request = seekRequest(kTransport, 3723900ms, u.unit);
        if (!u.arguments)
            EXPECT_EQ(request, std::nullopt) << u.unit;
        else
            EXPECT_NE(request.value_or("").find(u.arguments), std::string::npos) << u.unit;
    }
    // A vendor service type is used in both the header and the body.
    const std::string vendor =
        *getVolumeRequest({"/rc", "10.0.0.1:80", "urn:schemas-vendor-com:service:RenderingControl:3"});
    // The header quotes the service type and the action joined by a #; the body must bind the u
    // prefix to the same type.
    EXPECT_NE(vendor.find("SOAPAction: \"urn:schemas-vendor-com:service:RenderingControl:3#GetVolume\"\r\n"),
              std::string::npos);
    EXPECT_NE(vendor.find("<u:GetVolume xmlns:u=\"urn:schemas-vendor-com:service:RenderingControl:3\">"),
              std::string::npos);
}

TEST(SoapReply, FaultsInEverySpelling) {
    struct Case {
        std::string body;
        // 0 stands for no usable code. The value 7x gives 0 and not 7, so a number must fill the
        // whole element, and the description is kept all the same.
        int code;
        const char* description;
    } cases[] = {
        {fixture("fixtures/control/fault_714_rygel.xml"), 714, "Illegal MIME-type"},
        {fixture("fixtures/control/fault_701_soapenv.xml"), 701, "Transition not available & still loading"},
        // No UPnPError: the SOAP faultstring stands for the description.
        {"<s:Envelope xmlns:s=\"e\"><s:Body><s:Fault><faultcode>s:Server</faultcode><faultstring>Internal"
         "</faultstring></s:Fault></s:Body></s:Envelope>",
         0, "Internal"},
        // An unreadable errorCode counts as none.
        {"<Envelope><Body><Fault><detail><UPnPError><errorCode>7x</errorCode><errorDescription>odd"
         "</errorDescription></UPnPError></detail></Fault></Body></Envelope>",
         0, "odd"},
        // A header before the body, comments, a self-closed element inside the fault.
        {"<?xml version=\"1.0\"?><!-- reply --><e:Envelope xmlns:e=\"x\"><e:Header><h/></e:Header>"
         "<e:Body ><e:Fault ><detail/><detail><UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\">"
         "<errorCode>402</errorCode><errorDescription>Invalid Args</errorDescription></UPnPError></detail>"
         "</e:Fault></e:Body></e:Envelope>",
         402, "Invalid Args"},
    };
    for (const Case& c : cases) {
        // These faults don't name an action, so they have to be recognised whatever action was
        // asked for. Prefixes vary or are absent in the bodies, so elements are found by their
        // local names.
        const SoapReply reply = parseSoapReply(c.body, "Play");
        EXPECT_EQ(reply.kind, SoapReplyKind::fault) << c.body;
        // The outer parentheses keep the comma inside the braces from splitting the macro
        // argument.
        EXPECT_EQ(reply.fault, (SoapFault{c.code, c.description})) << c.body;
    }
    // Code and description are joined by a blank; a code of 0 or an empty description is left out,
    // and a fault with neither gets a fixed text.
    EXPECT_EQ(faultText({714, "Illegal MIME-type"}), "714 Illegal MIME-type");
    EXPECT_EQ(faultText({501, ""}), "501");
    EXPECT_EQ(faultText({0, "Internal"}), "Internal");
    EXPECT_EQ(faultText({}), "SOAP fault");
}

TEST(SoapReply, BadReplies) {
    const std::string good = response("Play", "");
    ASSERT_EQ(parseSoapReply(good, "Play").kind, SoapReplyKind::response);
    // The good reply ends in 39 bytes of closing tags, so taking off 30 breaks it off inside the
    // response's own end tag, after the letters PlayR. The DOCTYPE alone spoils its case, since
    // the padded bodies below show that the same envelope is readable without it. A PlayResponse
    // that comes second in the Body doesn't count either.
    const std::string cases[] = {
        "",
        "not xml at all",
        "<html><body>500 Internal Server Error</body></html>",
        response("Stop", ""),                          // the answer to another action
        good.substr(0, good.size() - 30),              // cut before the response closes
        "<s:Envelope><s:Body></s:Body></s:Envelope>",  // an empty body
        "<s:Envelope><u:PlayResponse/></s:Envelope>",  // no Body
        "<s:Envelope><s:Body><u:PlayResponse></u:Other></s:Body></s:Envelope>",
        "<s:Envelope><s:Body><u:Other/><u:PlayResponse/></s:Body></s:Envelope>",
        "<!DOCTYPE x [<!ENTITY a \"b\">]><s:Envelope><s:Body><u:PlayResponse/></s:Body></s:Envelope>",
        "<s:Envelope><s:Body><u:PlayResponse x=\"a>b",
        "<s:Envelope><s:Body><u:PlayResponse><a:/></u:PlayResponse></s:Body></s:Envelope>",  // no local name
        std::string(40, '<'),
        "<s:Envelope><s:Body><u:PlayResponse><" + std::string(100, 'a') + ">" + std::string(40, '<') + "a>",
    };
    for (const std::string& body : cases)
        EXPECT_EQ(parseSoapReply(body, "Play").kind, SoapReplyKind::bad) << body;

    // Nesting deeper than the limit is bad; at the limit it is read.
    auto nested = [](int depth) {
        std::string open, close;
        for (int i = 0; i < depth; ++i) open += "<a>", close = "</a>" + close;
        return "<s:Envelope><s:Body><u:PlayResponse><x>" + open + close +
               "</x></u:PlayResponse></s:Body></s:Envelope>";
    };
    // Envelope, Body, PlayResponse and x already make 4 levels: 28 more reach 32, which is still
    // read, and 29 more reach 33, which is not.
    EXPECT_EQ(parseSoapReply(nested(28), "Play").kind, SoapReplyKind::response);
    EXPECT_EQ(parseSoapReply(nested(29), "Play").kind, SoapReplyKind::bad);

    // A body longer than the 64 KiB the HTTP reader keeps is not read; one that fits is.
    auto padded = [](std::size_t size) {
        const std::string head = "<s:Envelope><s:Body><u:PlayResponse/></s:Body>";
        const std::string tail = "</s:Envelope>";
        // Blanks between the Body and the envelope's end bring the text to exactly size bytes
        // without changing its meaning. The size must be at least that of head and tail together,
        // as the unsigned subtraction would wrap round.
        return head + std::string(size - head.size() - tail.size(), ' ') + tail;
    };
    EXPECT_EQ(parseSoapReply(padded(64 * 1024), "Play").kind, SoapReplyKind::response);
    EXPECT_EQ(parseSoapReply(padded(64 * 1024 + 1), "Play").kind, SoapReplyKind::bad);
}

TEST(SoapReply, ResponseArgumentsByName) {
    // With an empty action name, GetMediaInfoResponse is accepted although the caller didn't ask
    // for it by name. Text after the envelope's end doesn't make the reply bad.
    const SoapReply reply = parseSoapReply(
        "<?xml version=\"1.0\"?>\n<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\">\n "
        "<s:Body>\n"
        "  <u:GetMediaInfoResponse xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\">\n"
        "   <CurrentURI>http://h/a?x=1&amp;y=&lt;2&gt;</CurrentURI>\n"
        "   <Empty></Empty><Closed/>\n"
        "   <Raw><![CDATA[a&amp;<b>]]> &amp; more</Raw>\n"
        "   <Nested><DIDL-Lite><item>x</item></DIDL-Lite></Nested>\n"
        "  </u:GetMediaInfoResponse>\n </s:Body>\n</s:Envelope>\n trailing text",
        "");
    ASSERT_EQ(reply.kind, SoapReplyKind::response);
    // Only direct children of the response are arguments: DIDL-Lite and item inside Nested aren't
    // counted, nor are the line breaks between elements.
    ASSERT_EQ(reply.arguments.size(), 5u);
    EXPECT_EQ(*reply.argument("CurrentURI"), "http://h/a?x=1&y=<2>");
    // An argument that is present but empty, whether written as a pair of tags or self-closed,
    // gives an empty string; a missing one gives a null pointer.
    EXPECT_EQ(*reply.argument("Empty"), "");
    EXPECT_EQ(*reply.argument("Closed"), "");
    // Inside CDATA the text stays as written, so its ampersand entity isn't decoded, while the one
    // after the section is; both parts are joined into one value.
    EXPECT_EQ(*reply.argument("Raw"), "a&amp;<b> & more");
    EXPECT_EQ(*reply.argument("Nested"), "<DIDL-Lite><item>x</item></DIDL-Lite>");
    EXPECT_EQ(reply.argument("Missing"), nullptr);
}

TEST(ControlReplies, TransportStateTexts) {
    // Names are matched exactly, so lower-case playing is unknown, and PAUSED_RECORDING isn't
    // taken for paused.
    const struct {
        const char* text;
        TransportState state;
    } cases[] = {
        {"PLAYING", TransportState::playing},          {"PAUSED_PLAYBACK", TransportState::paused},
        {"STOPPED", TransportState::stopped},          {"TRANSITIONING", TransportState::transitioning},
        {"NO_MEDIA_PRESENT", TransportState::noMedia}, {"PAUSED_RECORDING", TransportState::unknown},
        {"playing", TransportState::unknown},          {"", TransportState::unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transportStateFromText(c.text), c.state) << c.text;
        // Several texts map to unknown, so it has no single text to go back to and is shown as a
        // dash.
        if (c.state != TransportState::unknown) {
            EXPECT_EQ(transportStateText(c.state), c.text);
        }
    }
    EXPECT_EQ(transportStateText(TransportState::unknown), "-");
}

TEST(ControlReplies, TransportInfo) {
    const auto playing = parseTransportInfoReply(fixture("fixtures/control/transport_info_playing.xml"));
    ASSERT_TRUE(playing.ok());
    EXPECT_EQ(playing.value.state, TransportState::playing);
    EXPECT_EQ(playing.value.status, "OK");

    // The typed parser hands a fault through with its kind and code, so a caller can tell a
    // refusal from an unreadable reply.
    const auto fault = parseTransportInfoReply(fixture("fixtures/control/fault_714_rygel.xml"));
    EXPECT_EQ(fault.kind, SoapReplyKind::fault);
    EXPECT_EQ(fault.fault.code, 714);

    // The required state missing, or the reply of another action: bad.
    EXPECT_EQ(parseTransportInfoReply(
                  response("GetTransportInfo", "<CurrentTransportStatus>OK</CurrentTransportStatus>"))
                  .kind,
              SoapReplyKind::bad);
    // The required state is present here, so the wrong action name alone makes the reply bad.
    EXPECT_EQ(parseTransportInfoReply(
                  response("GetMediaInfo", "<CurrentTransportState>PLAYING</CurrentTransportState>"))
                  .kind,
              SoapReplyKind::bad);
}

TEST(ControlReplies, PositionInfoUnknownStaysUnknown) {
    const auto notImplemented =
        parsePositionInfoReply(fixture("fixtures/control/position_info_not_implemented.xml"));
    ASSERT_TRUE(notImplemented.ok());
    // Position and duration are read independently: a known position of 7.25 s survives an unknown
    // duration.
    EXPECT_EQ(notImplemented.value.position, 7250ms);
    EXPECT_EQ(notImplemented.value.duration, std::nullopt);

    struct Case {
        const char* arguments;
        // An empty optional means unknown, which differs from 0:00:00, a real zero. AbsTime
        // doesn't stand in for a missing RelTime. The fraction may be a quotient: 01:02:03.5/10 is
        // 3723 s plus 5/10 s, so 3723500 ms.
        std::optional<std::chrono::milliseconds> position;
        std::optional<std::chrono::milliseconds> duration;
    } cases[] = {
        {"<RelTime>0:00:00</RelTime><TrackDuration>0:00:00</TrackDuration>", 0ms, 0ms},
        {"<RelTime>0:01:23</RelTime><TrackDuration>0:45:00</TrackDuration>", 83000ms, 2700000ms},
        {"<RelTime></RelTime><TrackDuration></TrackDuration>", std::nullopt, std::nullopt},
        {"<AbsTime>0:00:05</AbsTime>", std::nullopt, std::nullopt},
        {"<RelTime>NOT_IMPLEMENTED</RelTime><TrackDuration>01:02:03.5/10</TrackDuration>", std::nullopt,
         3723500ms},
    };
    for (const Case& c : cases) {
        const auto reply = parsePositionInfoReply(response("GetPositionInfo", c.arguments));
        // Unknown times don't make the reply bad, unlike a missing transport state.
        ASSERT_TRUE(reply.ok()) << c.arguments;
        EXPECT_EQ(reply.value.position, c.position) << c.arguments;
        EXPECT_EQ(reply.value.duration, c.duration) << c.arguments;
    }
}

TEST(ControlReplies, MediaInfo) {
    const auto info = parseMediaInfoReply(fixture("fixtures/control/media_info.xml"));
    ASSERT_TRUE(info.ok());
    EXPECT_EQ(info.value.currentUri, "http://192.168.1.5:8080/live?a=1&b=<2>&c=\xE4\xB8\xAD");
    EXPECT_EQ(info.value.duration, 2700000ms);
    EXPECT_EQ(parseMediaInfoReply(response("GetMediaInfo", "<MediaDuration>NOT_IMPLEMENTED</MediaDuration>"))
                  .value.duration,
              std::nullopt);
}

TEST(ControlReplies, ActionsWithoutOutArguments) {
    for (const char* action : {"Play", "Pause", "Stop", "Seek", "SetAVTransportURI", "SetVolume", "SetMute"})
        EXPECT_TRUE(parseActionReply(response(action, ""), action).ok()) << action;
    const auto refused = parseActionReply(fixture("fixtures/control/fault_701_soapenv.xml"), "Play");
    EXPECT_EQ(refused.kind, SoapReplyKind::fault);
    EXPECT_EQ(refused.fault.code, 701);
    // The response is well formed, but it answers Play and not Pause, so it can't pass as success.
    EXPECT_EQ(parseActionReply(response("Play", ""), "Pause").kind, SoapReplyKind::bad);
}

TEST(ControlReplies, VolumeAndMute) {
    // Reading is wider than sending: values up to 65535, the largest unsigned 16-bit number, are
    // accepted, though setVolumeRequest stops at 100. Blanks around the number are ignored, but
    // one between digits, as in 3 0, makes it bad.
    struct Volume {
        const char* text;
        std::optional<int> volume;  // nullopt: bad
    } volumes[] = {
        {"30", 30},
        {" 0 ", 0},
        {"100", 100},
        {"65535", 65535},
        {"65536", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"3 0", std::nullopt},
        {"999999", std::nullopt},
    };
    for (const Volume& v : volumes) {
        const auto reply = parseVolumeReply(
            response("GetVolume", std::string("<CurrentVolume>") + v.text + "</CurrentVolume>"));
        EXPECT_EQ(reply.ok(), v.volume.has_value()) << v.text;
        if (v.volume) {
            EXPECT_EQ(reply.value, *v.volume) << v.text;
        }
    }
    EXPECT_FALSE(parseVolumeReply(response("GetVolume", "")).ok());

    // 1 and 0 are read, and so are true and false in mixed or upper case; yes and an empty value
    // are bad rather than taken as off.
    struct Mute {
        const char* text;
        std::optional<bool> mute;
    } mutes[] = {
        {"1", true},      {"0", false},          {"True", true},
        {"FALSE", false}, {"yes", std::nullopt}, {"", std::nullopt},
    };
    for (const Mute& m : mutes) {
        const auto reply =
            parseMuteReply(response("GetMute", std::string("<CurrentMute>") + m.text + "</CurrentMute>"));
        EXPECT_EQ(reply.ok(), m.mute.has_value()) << m.text;
        if (m.mute) {
            EXPECT_EQ(reply.value, *m.mute) << m.text;
        }
    }
    EXPECT_EQ(parseMuteReply(fixture("fixtures/control/fault_714_rygel.xml")).kind, SoapReplyKind::fault);
}
