/*
 * Checks the texts that go into a UPnP control request and joins them into one string by plain
 * appends. buildSoapRequest settles the service type first and refuses texts that do not fit, then
 * has soapEnvelope make the body, and writes the head last because Content-Length needs the
 * finished body. The same service type goes into the SOAPAction header and the body, so the two
 * agree.
 */
#include "upnp/soap_request.h"

#include "upnp/avtransport_soap.h"

namespace mivuno::upnp {

bool isSafeServiceUrn(std::string_view urn) {
    return !urn.empty() && isSafeRequestField(urn) && urn.find_first_of("\"'<>&") == std::string_view::npos;
}

std::string soapEnvelope(std::string_view urn, std::string_view action, std::string_view arguments) {
    std::string body;
    // The action counts twice because it names both the start tag and the end tag; 300 leaves room
    // for the fixed markup, a little over 200 characters.
    body.reserve(300 + urn.size() + 2 * action.size() + arguments.size());
    body.append(
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:");
    body.append(action).append(" xmlns:u=\"").append(urn).append("\">");
    body.append(arguments);
    body.append("</u:").append(action).append("></s:Body></s:Envelope>");
    return body;
}

std::optional<std::string> buildSoapRequest(const ControlTarget& target, std::string_view defaultUrn,
                                            std::string_view action, std::string_view arguments) {
    const std::string_view urn = target.serviceUrn.empty() ? defaultUrn : target.serviceUrn;
    if (target.controlPath.empty() || target.hostPort.empty() || !isSafeRequestField(target.controlPath) ||
        !isSafeRequestField(target.hostPort) || !isSafeServiceUrn(urn))
        return std::nullopt;
    const std::string body = soapEnvelope(urn, action, arguments);

    std::string out;
    out.reserve(200 + target.controlPath.size() + target.hostPort.size() + urn.size() + body.size());
    out.append("POST ").append(target.controlPath).append(" HTTP/1.1\r\n");
    out.append("Host: ").append(target.hostPort).append("\r\n");
    out.append("SOAPAction: \"").append(urn).append("#").append(action).append("\"\r\n");
    out.append("Content-Type: text/xml; charset=\"utf-8\"\r\n");
    // The length is in bytes, as size() gives it, so a Chinese character in UTF-8 counts as 3. The
    // second line break ends the head.
    out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
    out.append(body);
    return out;
}

}  // namespace mivuno::upnp
