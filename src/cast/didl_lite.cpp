/*
 * Turns a media address into an offer, and an offer into the DIDL-Lite XML that describes it to a
 * renderer. addressOffer fills in title and type, protocolInfoType picks the MIME type to name,
 * and buildDidlLite writes everything out as one line. When a renderer refuses the type,
 * retryAfterIllegalType tells whether the other choice would change what is sent.
 */
#include "cast/didl_lite.h"

#include "cast/xml_text.h"
#include "platform/text.h"

namespace mivuno::cast {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%E4%B8%AD" to its bytes; nullopt when a "%" is not followed by two hex digits.
std::optional<std::string> percentDecoded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: a final "%4" is refused, while a final "%41" gives
        // 4 * 16 + 1 = 65, an "A".
        if (i + 2 >= text.size()) return std::nullopt;
        const int high = hexValue(text[i + 1]);
        const int low = hexValue(text[i + 2]);
        if (high < 0 || low < 0) return std::nullopt;
        out += static_cast<char>(high * 16 + low);
        i += 2;
    }
    return out;
}

// The caption type Samsung's sec:CaptionInfoEx names: "srt" for SubRip, "vtt" for WebVTT.
std::string_view captionType(const server::MediaType& type) {
    // Every type other than text/vtt is named "srt".
    return type.mime == "text/vtt" ? "vtt" : "srt";
}

}  // namespace

std::string addressTitle(std::string_view address) {
    std::string_view path = server::addressPath(address);
    while (!path.empty() && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are gone by now, so the text after the last slash is the segment: the path
    // "/films/a%20b/" gives "a%20b", which decodes to "a b".
    const std::size_t slash = path.rfind('/');
    const std::string_view segment = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (segment.empty()) return std::string(address);
    const std::optional<std::string> decoded = percentDecoded(segment);
    // Bytes that are not UTF-8 would spoil the XML the title goes into, so a segment such as "%E4"
    // alone stays encoded.
    if (decoded && platform::isUtf8(*decoded) && !decoded->empty()) return *decoded;
    return std::string(segment);
}

MediaOffer addressOffer(std::string_view address, std::string_view titleUtf8) {
    MediaOffer offer;
    offer.address = address;
    offer.title = titleUtf8.empty() ? addressTitle(address) : std::string(titleUtf8);
    offer.type = server::mediaTypeOfAddress(address);
    return offer;
}

std::string_view protocolInfoType(const MediaOffer& offer, ProtocolInfoType choice) {
    if (choice == ProtocolInfoType::wildcard || !offer.type) return kWildcardType;
    return offer.type->mime;
}

std::optional<ProtocolInfoType> retryAfterIllegalType(const MediaOffer& offer, ProtocolInfoType sent) {
    const ProtocolInfoType other =
        sent == ProtocolInfoType::asKnown ? ProtocolInfoType::wildcard : ProtocolInfoType::asKnown;
    if (protocolInfoType(offer, other) == protocolInfoType(offer, sent)) return std::nullopt;
    return other;
}

std::string buildDidlLite(const MediaOffer& offer, ProtocolInfoType choice) {
    const std::string address = escapeXmlText(offer.address);
    std::string out;
    out.reserve(900 + offer.title.size() + 3 * address.size());
    // The Dublin Core and UPnP namespaces carry title and class; the Samsung (sec), PacketVideo (pv) and DLNA
    // ones are declared because some televisions look for them even where no element uses them.
    out.append(
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:sec=\"http://www.sec.co.kr/\" xmlns:pv=\"http://www.pv.com/pvns/\" "
        "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">"
        "<item id=\"id\" parentID=\"0\" restricted=\"0\"><dc:title>");
    out.append(escapeXmlText(offer.title));
    out.append("</dc:title><upnp:class>");
    out.append(server::upnpItemClass(offer.type ? offer.type->mediaClass : server::MediaClass::video));
    out.append("</upnp:class><res protocolInfo=\"http-get:*:");
    out.append(escapeXmlText(protocolInfoType(offer, choice)));
    out.append(":").append(server::kDlnaContentFeatures).append("\" sec:URIType=\"public\">");
    out.append(address).append("</res>");
    if (offer.subtitle) {
        // Escaped once and used twice, in the second res and in sec:CaptionInfoEx.
        const std::string subtitle = escapeXmlText(offer.subtitle->address);
        out.append("<res protocolInfo=\"http-get:*:").append(escapeXmlText(offer.subtitle->type.mime));
        out.append(":*\">").append(subtitle).append("</res>");
        out.append("<sec:CaptionInfoEx sec:type=\"").append(captionType(offer.subtitle->type)).append("\">");
        out.append(subtitle).append("</sec:CaptionInfoEx>");
    }
    out.append("</item></DIDL-Lite>");
    return out;
}

}  // namespace mivuno::cast
