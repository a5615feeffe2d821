// The part of a DASH manifest (MPD) the channel check follows: the first segment of the first
// representation, and its initialization segment, in the shapes manifests commonly take (SegmentTemplate
// with $Number$, $Time$, $RepresentationID$ and $Bandwidth$; SegmentList; a BaseURL alone).
#pragma once

#include <string>
#include <string_view>

namespace mivuno::check {

struct DashFirst {
    bool found = false;        // the manifest names a segment
    std::string initUrl;       // empty when the representation has no initialization segment
    std::string mediaUrl;      // the media segment to fetch (or the whole file of a BaseURL alone)
    std::string alternateUrl;  // the one to fetch when mediaUrl fails; empty when there is none
    // What the representation says of its stream (its own attributes, else its adaptation set's); 0 and
    // empty where neither says.
    long long bandwidth = 0;  // bits per second
    int width = 0, height = 0;
    std::string codecs;
};

// True when text (an optional UTF-8 mark and blank space first) is well-formed XML without a DOCTYPE, at most
// 4 MiB long and 64 elements deep, whose root element is MPD (with or without a namespace prefix). A manifest
// cut short is none.
bool isDashManifest(std::string_view text);

// The first segment of the first representation of the first adaptation set, resolved against the
// manifest's own address and the BaseURL elements above it. A SegmentTimeline gives its first segment and,
// as the alternate, its last (the oldest of a live window may be gone). A live manifest (type "dynamic")
// with a SegmentTemplate of fixed duration gives the segment two before the live edge that now (seconds
// since 1970, UTC) reaches from its availabilityStartTime, and startNumber's as the alternate.
DashFirst firstDashSegment(std::string_view mpd, const std::string& manifestUrl, double now);

}  // namespace mivuno::check
