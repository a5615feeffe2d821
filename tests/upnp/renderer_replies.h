// The replies a UPnP renderer sends, written out for the scripted renderers of the cast and CLI tests: an
// action's response with its out-arguments, and a UPnP fault.
#pragma once

#include "discovery/cast_device.h"
#include "full_listener.h"
#include "platform/net.h"
#include "scripted_server.h"

#include <cstdint>

#include <string>
#include <utility>
#include <vector>

namespace mivuno::upnp::testing {

// HTTP 200 with <u:ACTIONResponse> holding the arguments (name, value) in order.
inline std::string actionReply(const std::string& action,
                               const std::vector<std::pair<std::string, std::string>>& arguments = {},
                               const std::string& urn = "urn:schemas-upnp-org:service:AVTransport:1") {
    std::string body =
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:" +
        action + "Response xmlns:u=\"" + urn + "\">";
    for (const auto& [name, value] : arguments) body += "<" + name + ">" + value + "</" + name + ">";
    body += "</u:" + action + "Response></s:Body></s:Envelope>";
    return testkit::httpReply(body, "Content-Type: text/xml; charset=\"utf-8\"\r\n");
}

// HTTP 500 with a UPnPError of that code and description.
inline std::string faultReply(int code, const std::string& description) {
    return testkit::httpReply(
        "<?xml version=\"1.0\"?><s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\"><s:Body>"
        "<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>"
        "<UPnPError xmlns=\"urn:schemas-upnp-org:control-1-0\"><errorCode>" +
            std::to_string(code) + "</errorCode><errorDescription>" + description +
            "</errorDescription></UPnPError></detail></s:Fault></s:Body></s:Envelope>",
        "Content-Type: text/xml; charset=\"utf-8\"\r\n", "500 Internal Server Error");
}

inline std::string transportReply(const std::string& state) {
    return actionReply(
        "GetTransportInfo",
        {{"CurrentTransportState", state}, {"CurrentTransportStatus", "OK"}, {"CurrentSpeed", "1"}});
}

inline std::string positionReply(const std::string& relTime, const std::string& duration,
                                 const std::string& trackUri = "http://10.0.0.2/a.mp4") {
    return actionReply("GetPositionInfo", {{"Track", "1"},
                                           {"TrackDuration", duration},
                                           {"TrackURI", trackUri},
                                           {"RelTime", relTime},
                                           {"AbsTime", relTime}});
}

// One poll as the confirmation sends it: GetTransportInfo, then GetPositionInfo (naming trackUri).
inline testkit::Script& poll(testkit::Script& script, const std::string& state, const std::string& relTime,
                             const std::string& duration,
                             const std::string& trackUri = "http://10.0.0.2/a.mp4") {
    return script.answer(transportReply(state)).answer(positionReply(relTime, duration, trackUri));
}

// The SOAP action of a recorded request ("Stop", "SetAVTransportURI", ...), from its SOAPAction header; "".
inline std::string actionOf(const std::string& request) {
    const std::size_t hash = request.find('#');
    const std::size_t end = request.find('"', hash);
    return hash == std::string::npos || end == std::string::npos ? ""
                                                                 : request.substr(hash + 1, end - hash - 1);
}

using testkit::FullListener;

// The push's own connection: Stop, SetAVTransportURI and Play taken.
inline testkit::Script takesPush() {
    return testkit::Script()
        .answer(actionReply("Stop"))
        .answer(actionReply("SetAVTransportURI"))
        .answer(actionReply("Play"));
}

// A renderer on 127.0.0.1:port with the usual control paths (RenderingControl too when asked).
inline discovery::CastDeviceFields loopbackRenderer(std::uint16_t port, bool renderingControl = true) {
    discovery::CastDeviceFields f;
    f.kind = discovery::kUpnpRenderer;
    f.port = port;
    discovery::copyField(f.ip, "127.0.0.1");
    discovery::copyField(f.hostPort, "127.0.0.1:" + std::to_string(port));
    discovery::copyField(f.controlPath, "/upnp/control/rendertransport1");
    if (renderingControl) discovery::copyField(f.renderingControlPath, "/upnp/control/rendercontrol1");
    return f;
}

}  // namespace mivuno::upnp::testing
