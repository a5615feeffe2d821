#include "media/segment_streams.h"

#include "media/av_handles.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace mivuno::media {

namespace {

// The libraries read the segment through this buffer (their own allocation, freed with the context).
constexpr int kIoBufferBytes = 16 << 10;

struct MemoryReader {
    std::string_view bytes;
    std::size_t at = 0;
};

int readMemory(void* opaque, std::uint8_t* buffer, int size) {
    auto& r = *static_cast<MemoryReader*>(opaque);
    const std::size_t left = r.bytes.size() - r.at;
    if (left == 0) return AVERROR_EOF;
    // At most size bytes go into the library's buffer of size bytes.
    const std::size_t n = std::min(left, static_cast<std::size_t>(std::max(size, 0)));
    std::memcpy(buffer, r.bytes.data() + r.at, n);
    r.at += n;
    return static_cast<int>(n);
}

}  // namespace

SegmentStreams readSegmentStreams(std::string_view bytes) {
    SegmentStreams found;
    bytes = bytes.substr(0, std::min(bytes.size(), kSegmentProbeBytes));
    if (bytes.empty()) return found;
    quietLibraries();
    MemoryReader reader{bytes, 0};
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferBytes));
    if (!buffer) return found;
    IoContext io(avio_alloc_context(buffer, kIoBufferBytes, 0, &reader, &readMemory, nullptr, nullptr));
    if (!io) {
        av_free(buffer);
        return found;
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) return found;
    raw->pb = io.get();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The whole of what is there may be looked at, and no more than that.
    Options options;
    options.set("probesize", std::to_string(std::max<std::size_t>(bytes.size(), 32)));
    options.set("analyzeduration", "10000000");
    // On failure the library frees the context it was given.
    if (avformat_open_input(&raw, nullptr, nullptr, options.address()) < 0) return found;
    InputContext input(raw);
    input->probesize = static_cast<std::int64_t>(std::max<std::size_t>(bytes.size(), 32));
    if (avformat_find_stream_info(input.get(), nullptr) < 0) return found;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_NONE) continue;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && found.height == 0 && p->width > 0 && p->height > 0) {
            found.width = p->width;
            found.height = p->height;
        }
        if (!found.codecs.empty()) found.codecs += ',';
        found.codecs += avcodec_get_name(p->codec_id);
    }
    return found;
}

}  // namespace mivuno::media
