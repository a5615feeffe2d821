/*
 * Builds the metadata document for a push by appending to one string, with the offer's texts
 * escaped on the way in. protocolInfoType is the one place that turns a choice into a MIME type;
 * buildDidlLite writes its result and retryAfterIllegalType compares its results, so a retry is
 * offered just when the document would really differ.
 */
#include "upnp/didl_lite.h"

#include "xml/xml_text.h"

namespace mivuno::upnp {

using cast::MediaOffer;
using xml::escapeXmlText;

namespace {

// The caption type Samsung's sec:CaptionInfoEx names: "srt" for SubRip, "vtt" for WebVTT.
std::string_view captionType(const server::MediaType& type) {
    // Types other than text/vtt, compared as written, are named srt.
    return type.mime == "text/vtt" ? "vtt" : "srt";
}

}  // namespace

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
    // A size estimate to spare regrowth; a longer document still fits, as the string grows.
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
        // Escaped once and used twice, in the res element and in sec:CaptionInfoEx, so both name
        // the same address.
        const std::string subtitle = escapeXmlText(offer.subtitle->address);
        out.append("<res protocolInfo=\"http-get:*:").append(escapeXmlText(offer.subtitle->type.mime));
        out.append(":*\">").append(subtitle).append("</res>");
        out.append("<sec:CaptionInfoEx sec:type=\"").append(captionType(offer.subtitle->type)).append("\">");
        out.append(subtitle).append("</sec:CaptionInfoEx>");
    }
    out.append("</item></DIDL-Lite>");
    return out;
}

}  // namespace mivuno::upnp
