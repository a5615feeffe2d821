// The DIDL-Lite metadata of a push, built from the media: its title, its UPnP class and protocolInfo by media
// type, the address, and optionally a subtitle beside it. All text here is UTF-8: callers convert names held
// in the ANSI code page (platform::ansiToUtf8) before they build an offer.
#pragma once

#include "server/media_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::cast {

struct SubtitleOffer {
    std::string address;     // UTF-8
    server::MediaType type;  // application/x-subrip or text/vtt
};

// What is pushed: the address a device fetches, the title it shows, the media type when known.
struct MediaOffer {
    std::string address;                    // UTF-8
    std::string title;                      // UTF-8
    std::optional<server::MediaType> type;  // nullopt: nothing is known ("video/*" in the protocolInfo)
    std::optional<SubtitleOffer> subtitle;
    // SetAVTransportURI goes with an empty CurrentURIMetaData (some renderers play only so).
    bool emptyMetadata = false;
};

// The MIME type the protocolInfo names. asKnown: the real type, "video/*" when it is unknown. wildcard:
// "video/*" always. For a renderer that refuses one with UPnP error 714 the push is tried once with the
// other.
enum class ProtocolInfoType { asKnown, wildcard };

inline constexpr std::string_view kWildcardType = "video/*";

// The title for an address that has no name of its own: its path's last non-empty segment, percent-decoded
// when the decoded bytes are valid UTF-8 (kept encoded otherwise); the whole address when its path has no
// segment ("http://10.0.0.2:8080").
std::string addressTitle(std::string_view address);

// An offer for a pushed address: its type from its path's extension (server::mediaTypeOfAddress), the given
// title, or addressTitle(address) when that is empty.
MediaOffer addressOffer(std::string_view address, std::string_view titleUtf8 = {});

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

}  // namespace mivuno::cast
