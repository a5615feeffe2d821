// The DIDL-Lite metadata of a push to a UPnP renderer, built from the media offer: its title, its UPnP class
// and protocolInfo by media type, the address, and optionally a subtitle beside it. All text is UTF-8.
#pragma once

#include "cast/media_offer.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::upnp {

using cast::MediaOffer;

// The MIME type the protocolInfo names. asKnown: the real type, "video/*" when it is unknown. wildcard:
// "video/*" always. For a renderer that refuses one with UPnP error 714 the push is tried once with the
// other.
enum class ProtocolInfoType { asKnown, wildcard };

inline constexpr std::string_view kWildcardType = "video/*";

// The MIME type that stands in the protocolInfo for that choice.
std::string_view protocolInfoType(const MediaOffer& offer, ProtocolInfoType choice);

// The choice to retry with after a 714 refusal of `sent`, or nullopt when the other choice names the same
// type (the type is unknown, so "video/*" was sent already).
std::optional<ProtocolInfoType> retryAfterIllegalType(const MediaOffer& offer, ProtocolInfoType sent);

// The DIDL-Lite document (no XML declaration; one line):
// <DIDL-Lite ...namespaces...><item id="id" parentID="0" restricted="0"><dc:title>TITLE</dc:title>
// <upnp:class>CLASS</upnp:class><res protocolInfo="http-get:*:TYPE:DLNA..."
// sec:URIType="public">ADDRESS</res>
// [<res protocolInfo="http-get:*:SUBTYPE:*">SUB</res><sec:CaptionInfoEx
// sec:type="srt">SUB</sec:CaptionInfoEx>]
// </item></DIDL-Lite>, its text and attribute values escaped once (escapeXmlText).
std::string buildDidlLite(const MediaOffer& offer, ProtocolInfoType choice = ProtocolInfoType::asKnown);

}  // namespace mivuno::upnp
