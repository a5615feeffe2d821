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
// The packets read at most to find the picture's size.
constexpr int kMaxPackets = 512;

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

// The picture's size of stream video from its codec's parser over the stream's packets: the headers of its
// first frame say it, and no decoder is opened (one costs far more to start than the whole rest of this).
// At most kMaxPackets packets are read.
void pictureSize(AVFormatContext& input, int video, SegmentStreams& found) {
    const AVCodecParameters* p = input.streams[video]->codecpar;
    if (p->width > 0 && p->height > 0) {
        found.width = p->width;
        found.height = p->height;
        return;
    }
    std::unique_ptr<AVCodecParserContext, decltype(&av_parser_close)> parser(av_parser_init(p->codec_id),
                                                                             &av_parser_close);
    CodecContext context(avcodec_alloc_context3(nullptr));
    if (!parser || !context) return;
    context->codec_id = p->codec_id;
    context->codec_type = AVMEDIA_TYPE_VIDEO;
    Packet packet(av_packet_alloc());
    if (!packet) return;
    for (int n = 0; n < kMaxPackets && av_read_frame(&input, packet.get()) >= 0; ++n) {
        if (packet->stream_index == video) {
            std::uint8_t* out = nullptr;
            int outSize = 0;
            av_parser_parse2(parser.get(), context.get(), &out, &outSize, packet->data, packet->size,
                             packet->pts, packet->dts, packet->pos);
        }
        av_packet_unref(packet.get());
        if (parser->width > 0 && parser->height > 0) {
            found.width = parser->width;
            found.height = parser->height;
            return;
        }
    }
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
    // On failure the library frees the context it was given.
    if (avformat_open_input(&raw, nullptr, nullptr, options.address()) < 0) return found;
    InputContext input(raw);
    int video = -1;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVCodecParameters* p = input->streams[i]->codecpar;
        if (p->codec_id == AV_CODEC_ID_NONE) continue;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && video < 0) video = static_cast<int>(i);
        if (!found.codecs.empty()) found.codecs += ',';
        found.codecs += avcodec_get_name(p->codec_id);
    }
    if (video >= 0) pictureSize(*input, video, found);
    return found;
}

}  // namespace mivuno::media
