// What the streams of a media segment are (the picture's size, the codecs), read in-process by the FFmpeg
// libraries from bytes already in memory: no program is started and nothing is fetched again.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivuno::media {

struct SegmentStreams {
    int width = 0, height = 0;  // the first video stream's picture; 0 when there is none or it is not known
    std::string codecs;         // the streams' decoder names joined by ",", in stream order ("h264,aac")
};

// The most bytes of a segment looked at.
inline constexpr std::size_t kSegmentProbeBytes = std::size_t{1} << 20;

// Reads the beginning of a segment (MPEG-TS, fMP4, ... as the libraries recognise it). Bytes that hold no
// stream the libraries can read give an empty result.
SegmentStreams readSegmentStreams(std::string_view bytes);

}  // namespace mivuno::media
