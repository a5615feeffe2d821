// The HLS output of a pipeline: the MPEG-TS writer's bytes go into the segment store in whole 188-byte
// packets without the SDT, and the open segment is cut before a packet of the stream segments are cut by (the
// video, else the audio) at a key frame once it is the target long, or at any packet once it has reached the
// target duration. Each segment then begins with the tables (PAT, PMT) and, where there is video, a key
// frame.
#pragma once

#include "media/av_handles.h"
#include "media/hls_segments.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivuno::media {

class TsSegmenter {
  public:
    explicit TsSegmenter(SegmentStore& store) : store_(store) {}

    // The writer's output (from its I/O): whole packets without the SDT (PID 0x11) into the open segment
    // (the SDT carries nothing a player uses, and without it the PAT and PMT come first). False once the
    // store refuses bytes.
    bool write(const std::uint8_t* data, std::size_t size);
    // The output stream segments are cut by.
    void cutBy(int outputStream) { cutStream_ = outputStream; }
    // Before a packet (in its output stream's time base) goes to the writer: cuts the open segment when the
    // packet is where a segment may begin. The writer's queue, the writer and its I/O are flushed first, so
    // that the segment holds every byte of what came before; the writer resends the tables at the next one.
    // Throws MediaError (stopped) when the store is closed.
    void before(AVFormatContext& output, const AVPacket& packet);

  private:
    SegmentStore& store_;
    std::string pending_;  // the part of a TS packet not yet handed to the store
    int cutStream_ = -1;
    std::optional<std::int64_t> segmentStart_;  // the open segment's first stamp, in its time base
    double reached_ = 0;                        // seconds of output written so far
};

}  // namespace mivuno::media
