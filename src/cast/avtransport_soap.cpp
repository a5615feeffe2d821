#include "cast/avtransport_soap.h"

#include "cast/escape_ampersands.h"

namespace mivuno::cast {
namespace {

// The SOAP 1.1 envelope and encoding namespaces, Dublin Core elements 1.1, and the two vendor namespaces that
// some televisions expect to see declared in the DIDL-Lite metadata.
#define MIVUNO_SOAP_ENV "http://schemas.xmlsoap.org/soap/envelope/"
#define MIVUNO_SOAP_ENC "http://schemas.xmlsoap.org/soap/encoding/"
#define MIVUNO_ENVELOPE_OPEN \
    "<s:Envelope xmlns:s=\"" MIVUNO_SOAP_ENV "\" s:encodingStyle=\"" MIVUNO_SOAP_ENC "\"><s:Body>"
#define MIVUNO_ENVELOPE_CLOSE "</s:Body></s:Envelope>"
#define MIVUNO_AVT "urn:schemas-upnp-org:service:AVTransport:1"

constexpr std::string_view kStopBody =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" MIVUNO_ENVELOPE_OPEN "<u:Stop xmlns:u=\"" MIVUNO_AVT
    "\"><InstanceID>0</InstanceID></u:Stop>" MIVUNO_ENVELOPE_CLOSE;

constexpr std::string_view kPlayBody =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>" MIVUNO_ENVELOPE_OPEN "<u:Play xmlns:u=\"" MIVUNO_AVT
    "\"><InstanceID>0</InstanceID><Speed>1</Speed></u:Play>" MIVUNO_ENVELOPE_CLOSE;

constexpr std::string_view kSetUriHead =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>" MIVUNO_ENVELOPE_OPEN
    "<u:SetAVTransportURI xmlns:u=\"" MIVUNO_AVT "\"><InstanceID>0</InstanceID><CurrentURI>";

// Fixed metadata whatever the address: title, artist, class and date never change.
constexpr std::string_view kSetUriMetadata =
    "</CurrentURI><CurrentURIMetaData>&lt;?xml version='1.0' encoding='utf-8' standalone='yes' ?&gt;"
    "&lt;DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
    "xmlns:sec=\"http://www.sec.co.kr/\" xmlns:pv=\"http://www.pv.com/pvns/\" "
    "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"&gt;"
    "&lt;item id=\"id\" parentID=\"0\" restricted=\"0\"&gt;&lt;dc:title&gt;Tevaro&lt;/dc:title&gt;"
    "&lt;upnp:artist&gt;unknow&lt;/upnp:artist&gt;&lt;upnp:class&gt;object.item.videoItem&lt;/upnp:class&gt;"
    "&lt;dc:date&gt;2022-11-24T04:33:12Z&lt;/dc:date&gt;"
    "&lt;res protocolInfo=\"http-get:*:video/*:DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
    "DLNA.ORG_FLAGS=01700000000000000000000000000000\" sec:URIType=\"public\"&gt;";

constexpr std::string_view kSetUriTail =
    "&lt;/res&gt;&lt;/item&gt;&lt;/DIDL-Lite&gt;</CurrentURIMetaData></"
    "u:SetAVTransportURI>" MIVUNO_ENVELOPE_CLOSE;

#undef MIVUNO_SOAP_ENV
#undef MIVUNO_SOAP_ENC
#undef MIVUNO_ENVELOPE_OPEN
#undef MIVUNO_ENVELOPE_CLOSE
#undef MIVUNO_AVT

static_assert(kStopBody.size() == kStopBodySize);
static_assert(kPlayBody.size() == kPlayBodySize);
static_assert(kSetUriHead.size() + kSetUriMetadata.size() + kSetUriTail.size() == kSetUriFixedSize);

// hostWord is "Host" for Stop and "HOST" for the other two, as renderers have always been sent them.
std::string buildRequest(std::string_view controlPath, std::string_view hostWord, std::string_view hostPort,
                         std::string_view action, std::string_view body) {
    std::string out;
    out.reserve(200 + controlPath.size() + hostPort.size() + body.size());
    out.append("POST ").append(controlPath).append(" HTTP/1.1\r\n");
    out.append(hostWord).append(": ").append(hostPort).append("\r\n");
    out.append("SOAPAction: \"urn:schemas-upnp-org:service:AVTransport:1#").append(action).append("\"\r\n");
    out.append("Content-Type: text/xml; charset=\"utf-8\"\r\n");
    out.append("Content-Length: ").append(std::to_string(body.size())).append("\r\n\r\n");
    out.append(body);
    return out;
}

}  // namespace

std::string_view stopBody() {
    return kStopBody;
}
std::string_view playBody() {
    return kPlayBody;
}

std::string escapeAddressForSoap(std::string_view address) {
    return escapeAmpersands(escapeAmpersands(escapeAmpersands(address), '<', "&lt;"), '>', "&gt;");
}

std::string buildSetAvTransportUriBody(std::string_view address) {
    const std::string escaped = escapeAddressForSoap(address);
    std::string body;
    body.reserve(kSetUriFixedSize + 2 * escaped.size());
    body.append(kSetUriHead).append(escaped).append(kSetUriMetadata).append(escaped).append(kSetUriTail);
    return body;
}

std::string buildStopRequest(std::string_view controlPath, std::string_view hostPort) {
    return buildRequest(controlPath, "Host", hostPort, "Stop", kStopBody);
}

std::string buildSetAvTransportUriRequest(std::string_view controlPath, std::string_view hostPort,
                                          std::string_view address) {
    return buildRequest(controlPath, "HOST", hostPort, "SetAVTransportURI",
                        buildSetAvTransportUriBody(address));
}

std::string buildPlayRequest(std::string_view controlPath, std::string_view hostPort) {
    return buildRequest(controlPath, "HOST", hostPort, "Play", kPlayBody);
}

bool isSafeRequestField(std::string_view text) {
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace mivuno::cast
