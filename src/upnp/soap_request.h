// One UPnP control request as we send it: HTTP/1.1 request head and a single-line SOAP body, built as a pure
// function (the AVTransport and RenderingControl builders are made of it).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::upnp {

inline constexpr std::string_view kAvTransportUrn = "urn:schemas-upnp-org:service:AVTransport:1";
inline constexpr std::string_view kRenderingControlUrn = "urn:schemas-upnp-org:service:RenderingControl:1";

// Where a control request goes, all three as the device's description named them: the request target, the
// host header value ("IP:PORT"), and the service type (empty: the service's version-1 type; a device may name
// AVTransport:2 or a vendor domain, and is answered in the type it named).
struct ControlTarget {
    std::string_view controlPath;
    std::string_view hostPort;
    std::string_view serviceUrn;
};

// True when a service type can stand both in the quoted SOAPAction header and in a quoted XML attribute:
// not empty, a safe request field (isSafeRequestField), and without '"', '\'', '<', '>' or '&'.
bool isSafeServiceUrn(std::string_view urn);

// The single-line SOAP body <?xml ...?><s:Envelope ...><s:Body><u:ACTION xmlns:u="URN">ARGUMENTS</u:ACTION>
// </s:Body></s:Envelope>; the arguments are XML already (escaped by the caller), urn must be safe
// (isSafeServiceUrn).
std::string soapEnvelope(std::string_view urn, std::string_view action, std::string_view arguments);

// POST controlPath, Host, SOAPAction "URN#ACTION", Content-Type text/xml; charset="utf-8", Content-Length,
// then soapEnvelope(URN, action, arguments). nullopt when the path, host or service type could change
// the request's shape (see isSafeRequestField, isSafeServiceUrn). defaultUrn stands for an empty serviceUrn.
std::optional<std::string> buildSoapRequest(const ControlTarget& target, std::string_view defaultUrn,
                                            std::string_view action, std::string_view arguments);

}  // namespace mivuno::upnp
