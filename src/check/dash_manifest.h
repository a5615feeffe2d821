// The part of a DASH manifest (MPD) the channel check follows: the first segment of the first
// representation, and its initialization segment, in the shapes manifests commonly take (SegmentTemplate
// with $Number$, $Time$, $RepresentationID$ and $Bandwidth$; SegmentList; a BaseURL alone).
#pragma once

#include <string>
#include <string_view>

namespace mivuno::check {

struct DashFirst {
    bool found = false;    // the manifest names a segment
    std::string initUrl;   // empty when the representation has no initialization segment
    std::string mediaUrl;  // the first media segment (or the whole file of a BaseURL alone)
};

// True when text (after an optional UTF-8 mark and blank space) is XML whose root element is MPD.
bool isDashManifest(std::string_view text);

// The first segment of the first representation of the first adaptation set, resolved against the
// manifest's own address and the BaseURL elements above it.
DashFirst firstDashSegment(std::string_view mpd, const std::string& manifestUrl);

}  // namespace mivuno::check
