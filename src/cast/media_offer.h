// What is pushed to a device of any kind: the address it fetches, the title it shows, the media type when
// known and a subtitle beside it, made from an address or from a local file the media server offers. All text
// is UTF-8: names held in the ANSI code page (code page 936) are converted where an offer is made from them.
#pragma once

#include "server/local_file_offer.h"
#include "server/media_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::cast {

struct SubtitleOffer {
    std::string address;     // UTF-8
    server::MediaType type;  // application/x-subrip or text/vtt
};

struct MediaOffer {
    std::string address;                    // UTF-8
    std::string title;                      // UTF-8
    std::optional<server::MediaType> type;  // nullopt: nothing is known ("video/*" in the protocolInfo)
    std::optional<SubtitleOffer> subtitle;
    // SetAVTransportURI goes with an empty CurrentURIMetaData (some renderers play only so).
    bool emptyMetadata = false;
};

// The title for an address that has no name of its own: its path's last non-empty segment, percent-decoded
// when the decoded bytes are valid UTF-8 (kept encoded otherwise); the whole address when its path has no
// segment ("http://10.0.0.2:8080").
std::string addressTitle(std::string_view address);

// An offer for a pushed address: its type from its path's extension (server::mediaTypeOfAddress), the given
// title, or addressTitle(address) when that is empty.
MediaOffer addressOffer(std::string_view address, std::string_view titleUtf8 = {});

// The offer of an address held in the ANSI code page (code page 936; a channel name from the list, an address
// typed in the window): both converted to UTF-8, the type from the address's extension, the title the
// address's last path segment when titleAnsi is empty.
MediaOffer ansiAddressOffer(std::string_view addressAnsi, std::string_view titleAnsi = {});

// The offer of a local file served by the media server: the served address, the file's name (UTF-8) as its
// title, its type from its extension (nothing known, video/*, for an extension the table does not hold), and
// the subtitle served with it, when there is one, with its type.
MediaOffer localFileMediaOffer(const server::Offer& offered, std::string_view fileNameUtf8);

}  // namespace mivuno::cast
