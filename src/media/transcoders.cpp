/*
 * Decodes one stream and encodes it again as H.264 or AAC. Each constructor opens its decoder
 * first, since the picture size or sample layout found there decides whether and how to convert,
 * then the encoder and the converter. After that, send drives everything: the base class's decode
 * hands frames to encode or resample, and drain passes finished packets to out_. Video goes out
 * frame by frame, while audio gathers in a FIFO until an encoder frame is full. A null packet
 * flushes the decoder, then what is held, then the encoder, so it must come last.
 */
#include "media/transcoders.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <utility>

namespace mivuno::media {
namespace {

constexpr int kAacRate = 48000;
constexpr int kAacBitRate = 192000;
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

CodecContext openDecoder(const AVStream& stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("no decoder for ") + avcodec_get_name(stream.codecpar->codec_id));
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    checkCall(avcodec_parameters_to_context(context.get(), stream.codecpar), "decoder parameters");
    // Lets the decoder read packet times in the stream's units. Like the thread count, it must be
    // set before avcodec_open2.
    context->pkt_timebase = stream.time_base;
    context->thread_count = threads;
    checkCall(avcodec_open2(context.get(), codec, nullptr), "opening the decoder");
    return context;
}

class VideoTranscoder final : public Transcoder {
  public:
    VideoTranscoder(const AVStream& stream, AVRational frameRate, int threads, PacketOut out)
        : Transcoder(stream.time_base), out_(std::move(out)) {
        decoder_ = openDecoder(stream, threads);
        const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
        if (!codec) throw MediaError("no H.264 encoder (libx264)");
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw std::bad_alloc();
        int width = decoder_->width;
        int height = decoder_->height;
        // Must come before the scale below, which divides by both.
        if (width <= 0 || height <= 0) throw MediaError("the video has no picture size");
        if (width > kMaxWidth || height > kMaxHeight) {  // level 4.1 holds at most 1080p
            // The smaller ratio keeps the shape and fits both limits: 3840x1600 gives 0.5 and
            // 0.675, so 0.5 and 1920x800.
            const double scale = std::min(double(kMaxWidth) / width, double(kMaxHeight) / height);
            width = int(width * scale);
            height = int(height * scale);
        }
        // 4:2:0 stores colour at half the width and height, so both sides must be even: 1080x1920
        // scales to 607x1080 and becomes 606x1080.
        width &= ~1;
        height &= ~1;
        encoder_->width = width;
        encoder_->height = height;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        // The input's own time base, so encode can pass timestamps on without rescaling.
        encoder_->time_base = inputBase_;
        encoder_->framerate = frameRate.num > 0 ? frameRate : AVRational{25, 1};
        encoder_->sample_aspect_ratio = decoder_->sample_aspect_ratio;
        encoder_->thread_count = threads;
        // Two seconds of frames in integer arithmetic: 25/1 gives 50, 30000/1001 gives 59. The
        // inner max avoids a division by zero, the outer one a group of no frames.
        encoder_->gop_size = std::max(1, 2 * encoder_->framerate.num / std::max(1, encoder_->framerate.den));
        Options options;
        options.set("preset", "veryfast");
        options.set("profile", "high");
        options.set("level", "4.1");
        checkCall(avcodec_open2(encoder_.get(), codec, options.address()), "opening the H.264 encoder");
        // When format and size already fit, scaler_ stays null and encode sends the decoded frame
        // itself.
        if (decoder_->pix_fmt != AV_PIX_FMT_YUV420P || decoder_->width != width ||
            decoder_->height != height) {
            scaler_.reset(sws_getContext(decoder_->width, decoder_->height, decoder_->pix_fmt, width, height,
                                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler_) throw MediaError("no scaler for the picture format");
            scaled_ = makeFrame();
            scaled_->format = AV_PIX_FMT_YUV420P;
            scaled_->width = width;
            scaled_->height = height;
            checkCall(av_frame_get_buffer(scaled_.get(), 0), "picture buffer");
        }
    }

    void send(const AVPacket* packet) override {
        if (!decode(packet, [&](AVFrame* frame) { encode(frame); })) return;
        if (!packet) {
            // Only after decode has emptied the decoder: a null frame ends the encoder's input,
            // and it takes no more frames. The drain then collects the pictures it was still
            // holding back.
            checkCall(avcodec_send_frame(encoder_.get(), nullptr), "flushing the H.264 encoder");
            drain(out_);
        }
    }

  private:
    void encode(AVFrame* frame) {
        std::int64_t pts = frame->best_effort_timestamp;
        // A frame without a time goes one tick after the last, or at 0 when it is the first.
        if (pts == AV_NOPTS_VALUE) pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1;
        if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return;  // a repeated time: the frame is dropped
        lastPts_ = pts;
        AVFrame* source = frame;
        if (scaler_) {
            // The encoder may still hold a reference to the previous picture's buffer; this gives
            // scaled_ a buffer of its own before it is overwritten.
            checkCall(av_frame_make_writable(scaled_.get()), "picture buffer");
            sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, scaled_->data,
                      scaled_->linesize);
            source = scaled_.get();
        }
        source->pts = pts;
        // A decoded frame carries the picture type it had in the source, which libx264 would take
        // as a demand; clearing it leaves the choice to the encoder.
        source->pict_type = AV_PICTURE_TYPE_NONE;
        checkCall(avcodec_send_frame(encoder_.get(), source), "encoding H.264");
        drain(out_);
    }

    PacketOut out_;
    Scaler scaler_;
    Frame scaled_;
    // The last time sent to the encoder; encode keeps these strictly rising, so times 0, 40, 40,
    // 80 lose the second 40.
    std::int64_t lastPts_ = AV_NOPTS_VALUE;
};

class AudioTranscoder final : public Transcoder {
  public:
    AudioTranscoder(const AVStream& stream, PacketOut out)
        : Transcoder(stream.time_base), out_(std::move(out)) {
        decoder_ = openDecoder(stream, 1);
        const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!codec) throw MediaError("no AAC encoder");
        encoder_.reset(avcodec_alloc_context3(codec));
        if (!encoder_) throw std::bad_alloc();
        av_channel_layout_default(&encoder_->ch_layout, 2);
        encoder_->sample_rate = kAacRate;
        encoder_->sample_fmt = AV_SAMPLE_FMT_FLTP;
        encoder_->bit_rate = kAacBitRate;
        // One tick is one sample, so timestamps advance by sample counts.
        encoder_->time_base = {1, kAacRate};
        checkCall(avcodec_open2(encoder_.get(), codec, nullptr), "opening the AAC encoder");
        SwrContext* resampler = nullptr;
        AVChannelLayout inLayout{};
        // The resampler needs a definite layout; where the decoder knows only a channel count, the
        // default for that count serves, with at least one channel.
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder_->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, decoder_->ch_layout.nb_channels));
        else
            checkCall(av_channel_layout_copy(&inLayout, &decoder_->ch_layout), "channel layout");
        const int made =
            swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, kAacRate, &inLayout,
                                decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        // Freed before made is checked, because checkCall may throw.
        av_channel_layout_uninit(&inLayout);
        checkCall(made, "audio resampler");
        resampler_.reset(resampler);
        checkCall(swr_init(resampler_.get()), "audio resampler");
        // Only the starting capacity: av_audio_fifo_write enlarges the FIFO when needed.
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, encoder_->frame_size * 4));
        if (!fifo_) throw std::bad_alloc();
    }

    void send(const AVPacket* packet) override {
        if (!decode(packet, [&](const AVFrame* frame) { resample(frame); })) return;
        encodeHeld(packet == nullptr);
        if (!packet) {
            checkCall(avcodec_send_frame(encoder_.get(), nullptr), "flushing the AAC encoder");
            drain(out_);
        }
    }

  private:
    void resample(const AVFrame* frame) {
        // Only the first frame sets the clock, rescaled to samples: 500 in a 1/1000 base becomes
        // 24000. From then on encodeHeld advances it by the samples it sends.
        if (nextPts_ == AV_NOPTS_VALUE && frame->best_effort_timestamp != AV_NOPTS_VALUE)
            nextPts_ = av_rescale_q(frame->best_effort_timestamp, inputBase_, encoder_->time_base);
        if (nextPts_ == AV_NOPTS_VALUE) nextPts_ = 0;
        // An upper bound that counts samples still inside the resampler; made below is the true
        // number.
        const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
        if (room <= 0) return;
        std::uint8_t* planes[2] = {};
        checkCall(av_samples_alloc(planes, nullptr, 2, room, AV_SAMPLE_FMT_FLTP, 0), "audio buffer");
        const int made =
            swr_convert(resampler_.get(), planes, room,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made > 0) av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), made);
        // Both planes lie in one block, so freeing the first frees both. It happens before
        // checkCall, which may throw.
        av_freep(&planes[0]);
        checkCall(made, "resampling audio");
    }

    void encodeHeld(bool all) {
        const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        // The encoder takes full frames except for the last. With 2500 samples held and a frame
        // size of 1024, two frames go out and 452 samples wait for more input, or go out short
        // when all is set.
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (all && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            Frame frame = makeFrame();
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kAacRate;
            checkCall(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout), "channel layout");
            checkCall(av_frame_get_buffer(frame.get(), 0), "audio buffer");
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count);
            frame->pts = nextPts_;
            nextPts_ += count;
            checkCall(avcodec_send_frame(encoder_.get(), frame.get()), "encoding AAC");
            drain(out_);
        }
    }

    PacketOut out_;
    Resampler resampler_;
    AudioFifo fifo_;
    std::int64_t nextPts_ = AV_NOPTS_VALUE;
};

}  // namespace

// The constructor opens the decoder, encoder and scaler, so a missing codec or a bad size throws
// here and not at the first send.
std::unique_ptr<Transcoder> makeVideoTranscoder(const AVStream& stream, AVRational frameRate, int threads,
                                                PacketOut out) {
    return std::make_unique<VideoTranscoder>(stream, frameRate, threads, std::move(out));
}

std::unique_ptr<Transcoder> makeAudioTranscoder(const AVStream& stream, PacketOut out) {
    return std::make_unique<AudioTranscoder>(stream, std::move(out));
}

}  // namespace mivuno::media
