#include "media/ts_segmenter.h"

#include "media/media_error.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstring>

namespace mivuno::media {

// The writer writes whole packets only, so nothing is pending when it has been flushed for a cut.
bool TsSegmenter::write(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kTsPacket = 188;
    constexpr int kSdtPid = 0x11;
    pending_.append(reinterpret_cast<const char*>(data), size);
    const std::size_t whole = pending_.size() / kTsPacket * kTsPacket;
    std::size_t kept = 0;
    for (std::size_t at = 0; at < whole; at += kTsPacket) {
        const auto* packet = reinterpret_cast<const std::uint8_t*>(pending_.data() + at);
        if (packet[0] == 0x47 && ((packet[1] & 0x1F) << 8 | packet[2]) == kSdtPid) continue;
        if (kept != at) std::memmove(pending_.data() + kept, pending_.data() + at, kTsPacket);
        kept += kTsPacket;
    }
    const bool written = store_.append(reinterpret_cast<const std::uint8_t*>(pending_.data()), kept);
    pending_.erase(0, whole);
    return written;
}

// A segment is cut at a key frame once it is at least the target long, or at whatever packet once it has
// reached the target duration (its length then passes it by less than a frame: rounded, as a player reads
// it, it stays within).
void TsSegmenter::before(AVFormatContext& output, const AVPacket& packet) {
    if (packet.stream_index != cutStream_) return;
    const std::int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
    if (stamp == AV_NOPTS_VALUE) return;
    const AVRational base = output.streams[cutStream_]->time_base;
    const double at = double(stamp) * av_q2d(base);
    reached_ = std::max(reached_, at + double(std::max<std::int64_t>(0, packet.duration)) * av_q2d(base));
    store_.progress(reached_);
    if (!segmentStart_) {
        store_.cut(at);
        segmentStart_ = stamp;
        return;
    }
    // Compared in whole units of the stream's time base (a sum of seconds as doubles may fall short).
    const std::int64_t length = stamp - *segmentStart_;
    const bool key = packet.flags & AV_PKT_FLAG_KEY;
    const SegmentLimits& limits = store_.limits();
    if (!(key && av_compare_ts(length, base, limits.target.count(), AVRational{1, 1000}) >= 0) &&
        av_compare_ts(length, base, limits.targetDuration, AVRational{1, 1}) < 0)
        return;
    checkCall(av_interleaved_write_frame(&output, nullptr), "flushing the MPEG-TS writer's queue");
    checkCall(av_write_frame(&output, nullptr), "flushing the MPEG-TS writer");
    avio_flush(output.pb);
    if (!store_.cut(at)) throw MediaError(SourceFailure{FailureKind::stopped});
    checkCall(av_opt_set(output.priv_data, "mpegts_flags", "+resend_headers", 0), "the MPEG-TS tables");
    segmentStart_ = stamp;
}

}  // namespace mivuno::media
