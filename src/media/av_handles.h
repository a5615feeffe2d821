// Owners of the FFmpeg objects the media layer uses: each frees its object the way the library asks, so an
// early return or an exception never leaks a context, a packet or a dictionary.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/dict.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <memory>
#include <string>

namespace mivuno::media {

struct InputCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct OutputCloser {
    void operator()(AVFormatContext* context) const { avformat_free_context(context); }
};
struct CodecCloser {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketCloser {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameCloser {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ResamplerCloser {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct ScalerCloser {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
struct FifoCloser {
    void operator()(AVAudioFifo* fifo) const { av_audio_fifo_free(fifo); }
};
struct IoCloser {
    // The buffer of a custom AVIOContext may have been replaced by the library; it is freed with the context.
    void operator()(AVIOContext* io) const {
        if (io) av_freep(&io->buffer);
        avio_context_free(&io);
    }
};

using InputContext = std::unique_ptr<AVFormatContext, InputCloser>;
using OutputContext = std::unique_ptr<AVFormatContext, OutputCloser>;
using CodecContext = std::unique_ptr<AVCodecContext, CodecCloser>;
using Packet = std::unique_ptr<AVPacket, PacketCloser>;
using Frame = std::unique_ptr<AVFrame, FrameCloser>;
using Resampler = std::unique_ptr<SwrContext, ResamplerCloser>;
using Scaler = std::unique_ptr<SwsContext, ScalerCloser>;
using AudioFifo = std::unique_ptr<AVAudioFifo, FifoCloser>;
using IoContext = std::unique_ptr<AVIOContext, IoCloser>;

// An AVDictionary of options, freed at the end of its scope (the library takes what it knows and leaves the
// rest in it).
class Options {
  public:
    Options() = default;
    ~Options() { av_dict_free(&dict_); }
    Options(const Options&) = delete;
    Options& operator=(const Options&) = delete;
    void set(const char* key, const std::string& value) { av_dict_set(&dict_, key, value.c_str(), 0); }
    AVDictionary** address() { return &dict_; }

  private:
    AVDictionary* dict_ = nullptr;
};

Packet makePacket();  // never null: throws std::bad_alloc when the library has no memory
Frame makeFrame();

// The library's text for an error code ("Invalid data found when processing input").
std::string errorText(int code);

// Keeps the libraries quiet on stderr (only their fatal messages), once per process; MIVUNO_FFMPEG_LOG=1 lets
// their warnings through for a diagnosis.
void quietLibraries();

}  // namespace mivuno::media
