#include "media/pipeline.h"

#include "media/probe.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace mivuno::media {
namespace {

constexpr int kIoBufferSize = 64 * 1024;
constexpr int kAacRate = 48000;
constexpr int kAacBitRate = 192000;
constexpr int kMaxWidth = 1920;
constexpr int kMaxHeight = 1080;

// A failure of the library inside the worker: the run ends with its text.
struct MediaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

void check(int status, const char* what) {
    if (status < 0) throw MediaError(std::string(what) + ": " + errorText(status));
}

// Decodes one input stream and encodes it again, handing each encoded packet on.
class Transcoder {
  public:
    virtual ~Transcoder() = default;
    // Takes a packet of the input stream (nullptr: the end, flush everything).
    virtual void send(const AVPacket* packet) = 0;
    AVCodecContext& encoder() { return *encoder_; }

    // Frames before this time (in seconds of the source) are decoded but not encoded: a restart at a time
    // begins there, not at the key frame before it.
    void skipBefore(double seconds) { skipBefore_ = seconds; }

  protected:
    explicit Transcoder(AVRational inputBase) : inputBase_(inputBase) {}

    bool early(const AVFrame& frame) const {
        return skipBefore_ > 0 && frame.best_effort_timestamp != AV_NOPTS_VALUE &&
               double(frame.best_effort_timestamp) * av_q2d(inputBase_) < skipBefore_;
    }
    // Decodes the packet (nullptr: the end) and hands each frame from the restart time on to use; false when
    // the decoder refused the packet (a damaged one is skipped).
    template <typename Use>
    bool decode(const AVPacket* packet, Use&& use) {
        const int status = avcodec_send_packet(decoder_.get(), packet);
        if (status < 0 && status != AVERROR_EOF && packet) return false;
        Frame frame = makeFrame();
        while (avcodec_receive_frame(decoder_.get(), frame.get()) >= 0) {
            if (!early(*frame)) use(frame.get());
            av_frame_unref(frame.get());
        }
        return true;
    }
    // Receives every packet the encoder has ready; out is told each.
    template <typename Out>
    void drain(Out&& out) {
        Packet packet = makePacket();
        for (;;) {
            const int status = avcodec_receive_packet(encoder_.get(), packet.get());
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF) return;
            check(status, "encoding");
            out(packet.get());
            av_packet_unref(packet.get());
        }
    }
    AVRational inputBase_;
    CodecContext decoder_;
    CodecContext encoder_;
    double skipBefore_ = 0;
};

CodecContext openDecoder(const AVStream& stream, int threads) {
    const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
    if (!codec)
        throw MediaError(std::string("no decoder for ") + avcodec_get_name(stream.codecpar->codec_id));
    CodecContext context(avcodec_alloc_context3(codec));
    if (!context) throw std::bad_alloc();
    check(avcodec_parameters_to_context(context.get(), stream.codecpar), "decoder parameters");
    context->pkt_timebase = stream.time_base;
    context->thread_count = threads;
    check(avcodec_open2(context.get(), codec, nullptr), "opening the decoder");
    return context;
}

// Receives the output packets of a transcoder: (packet in the encoder's time base).
using PacketOut = std::function<void(AVPacket*)>;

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
        if (width <= 0 || height <= 0) throw MediaError("the video has no picture size");
        if (width > kMaxWidth || height > kMaxHeight) {  // level 4.1 holds at most 1080p
            const double scale = std::min(double(kMaxWidth) / width, double(kMaxHeight) / height);
            width = int(width * scale);
            height = int(height * scale);
        }
        width &= ~1;
        height &= ~1;
        encoder_->width = width;
        encoder_->height = height;
        encoder_->pix_fmt = AV_PIX_FMT_YUV420P;
        encoder_->time_base = inputBase_;
        encoder_->framerate = frameRate.num > 0 ? frameRate : AVRational{25, 1};
        encoder_->sample_aspect_ratio = decoder_->sample_aspect_ratio;
        encoder_->thread_count = threads;
        encoder_->gop_size = std::max(1, 2 * encoder_->framerate.num / std::max(1, encoder_->framerate.den));
        Options options;
        options.set("preset", "veryfast");
        options.set("profile", "high");
        options.set("level", "4.1");
        check(avcodec_open2(encoder_.get(), codec, options.address()), "opening the H.264 encoder");
        if (decoder_->pix_fmt != AV_PIX_FMT_YUV420P || decoder_->width != width ||
            decoder_->height != height) {
            scaler_.reset(sws_getContext(decoder_->width, decoder_->height, decoder_->pix_fmt, width, height,
                                         AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr));
            if (!scaler_) throw MediaError("no scaler for the picture format");
            scaled_ = makeFrame();
            scaled_->format = AV_PIX_FMT_YUV420P;
            scaled_->width = width;
            scaled_->height = height;
            check(av_frame_get_buffer(scaled_.get(), 0), "picture buffer");
        }
    }

    void send(const AVPacket* packet) override {
        if (!decode(packet, [&](AVFrame* frame) { encode(frame); })) return;
        if (!packet) {
            check(avcodec_send_frame(encoder_.get(), nullptr), "flushing the H.264 encoder");
            drain(out_);
        }
    }

  private:
    void encode(AVFrame* frame) {
        std::int64_t pts = frame->best_effort_timestamp;
        if (pts == AV_NOPTS_VALUE) pts = lastPts_ == AV_NOPTS_VALUE ? 0 : lastPts_ + 1;
        if (lastPts_ != AV_NOPTS_VALUE && pts <= lastPts_) return;  // a repeated time: the frame is dropped
        lastPts_ = pts;
        AVFrame* source = frame;
        if (scaler_) {
            check(av_frame_make_writable(scaled_.get()), "picture buffer");
            sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, scaled_->data,
                      scaled_->linesize);
            source = scaled_.get();
        }
        source->pts = pts;
        source->pict_type = AV_PICTURE_TYPE_NONE;
        check(avcodec_send_frame(encoder_.get(), source), "encoding H.264");
        drain(out_);
    }

    PacketOut out_;
    Scaler scaler_;
    Frame scaled_;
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
        encoder_->time_base = {1, kAacRate};
        check(avcodec_open2(encoder_.get(), codec, nullptr), "opening the AAC encoder");
        SwrContext* resampler = nullptr;
        AVChannelLayout inLayout{};
        if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || decoder_->ch_layout.nb_channels == 0)
            av_channel_layout_default(&inLayout, std::max(1, decoder_->ch_layout.nb_channels));
        else
            check(av_channel_layout_copy(&inLayout, &decoder_->ch_layout), "channel layout");
        const int made =
            swr_alloc_set_opts2(&resampler, &encoder_->ch_layout, AV_SAMPLE_FMT_FLTP, kAacRate, &inLayout,
                                decoder_->sample_fmt, decoder_->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inLayout);
        check(made, "audio resampler");
        resampler_.reset(resampler);
        check(swr_init(resampler_.get()), "audio resampler");
        fifo_.reset(av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, encoder_->frame_size * 4));
        if (!fifo_) throw std::bad_alloc();
    }

    void send(const AVPacket* packet) override {
        if (!decode(packet, [&](const AVFrame* frame) { resample(frame); })) return;
        encodeHeld(packet == nullptr);
        if (!packet) {
            check(avcodec_send_frame(encoder_.get(), nullptr), "flushing the AAC encoder");
            drain(out_);
        }
    }

  private:
    void resample(const AVFrame* frame) {
        if (nextPts_ == AV_NOPTS_VALUE && frame->best_effort_timestamp != AV_NOPTS_VALUE)
            nextPts_ = av_rescale_q(frame->best_effort_timestamp, inputBase_, encoder_->time_base);
        if (nextPts_ == AV_NOPTS_VALUE) nextPts_ = 0;
        const int room = swr_get_out_samples(resampler_.get(), frame->nb_samples);
        if (room <= 0) return;
        std::uint8_t* planes[2] = {};
        check(av_samples_alloc(planes, nullptr, 2, room, AV_SAMPLE_FMT_FLTP, 0), "audio buffer");
        const int made =
            swr_convert(resampler_.get(), planes, room,
                        const_cast<const std::uint8_t**>(frame->extended_data), frame->nb_samples);
        if (made > 0) av_audio_fifo_write(fifo_.get(), reinterpret_cast<void**>(planes), made);
        av_freep(&planes[0]);
        check(made, "resampling audio");
    }

    void encodeHeld(bool all) {
        const int frameSize = encoder_->frame_size > 0 ? encoder_->frame_size : 1024;
        while (av_audio_fifo_size(fifo_.get()) >= frameSize || (all && av_audio_fifo_size(fifo_.get()) > 0)) {
            const int count = std::min(frameSize, av_audio_fifo_size(fifo_.get()));
            Frame frame = makeFrame();
            frame->nb_samples = count;
            frame->format = AV_SAMPLE_FMT_FLTP;
            frame->sample_rate = kAacRate;
            check(av_channel_layout_copy(&frame->ch_layout, &encoder_->ch_layout), "channel layout");
            check(av_frame_get_buffer(frame.get(), 0), "audio buffer");
            av_audio_fifo_read(fifo_.get(), reinterpret_cast<void**>(frame->data), count);
            frame->pts = nextPts_;
            nextPts_ += count;
            check(avcodec_send_frame(encoder_.get(), frame.get()), "encoding AAC");
            drain(out_);
        }
    }

    PacketOut out_;
    Resampler resampler_;
    AudioFifo fifo_;
    std::int64_t nextPts_ = AV_NOPTS_VALUE;
};

// The video stream to send: the tallest picture at most maxHeight high, the highest bit rate among equals (a
// variant's own or its program's); the library's best when none fits. -1 when there is no video.
int chooseVideo(AVFormatContext& input, int maxHeight) {
    int chosen = -1;
    std::int64_t chosenHeight = -1, chosenRate = -1;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters& par = *input.streams[i]->codecpar;
        if (par.codec_type != AVMEDIA_TYPE_VIDEO ||
            (input.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (par.height > maxHeight) continue;
        std::int64_t rate = par.bit_rate;
        for (unsigned p = 0; p < input.nb_programs && rate <= 0; ++p) {
            const AVProgram& program = *input.programs[p];
            for (unsigned k = 0; k < program.nb_stream_indexes; ++k)
                if (program.stream_index[k] == i) {
                    const AVDictionaryEntry* variant =
                        av_dict_get(program.metadata, "variant_bitrate", nullptr, 0);
                    if (variant) rate = std::atoll(variant->value);
                }
        }
        if (par.height > chosenHeight || (par.height == chosenHeight && rate > chosenRate)) {
            chosen = int(i);
            chosenHeight = par.height;
            chosenRate = rate;
        }
    }
    return chosen >= 0 ? chosen : av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
}

// How one input stream goes out.
struct Route {
    int output = -1;  // the output stream's index
    std::unique_ptr<Transcoder> transcoder;
};

}  // namespace

Pipeline::Pipeline(PipelineSetup setup) : setup_(std::move(setup)), buffer_(setup_.bufferLimit) {}

Pipeline::~Pipeline() {
    stop();
}

bool Pipeline::start() {
    if (worker_.joinable()) return true;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        finish(PipelineEnd::failed, "no thread for the pipeline");
        return false;
    }
    return true;
}

void Pipeline::stop() {
    stop_.store(true);
    buffer_.close();
    // Only a run that has not ended closes the store: once it has, its owner may have reopened the store
    // for the next pipeline.
    if (setup_.segments && end_.load() == PipelineEnd::running) setup_.segments->close();
    if (worker_.joinable()) worker_.join();
}

std::string Pipeline::error() const {
    std::lock_guard<std::mutex> hold(lock_);
    return error_;
}

std::optional<std::chrono::milliseconds> Pipeline::duration() const {
    std::lock_guard<std::mutex> hold(lock_);
    return duration_;
}

void Pipeline::finish(PipelineEnd end, std::string error) {
    if (setup_.segments) {  // before the end is told: whoever waits for it finds the playlist complete
        if (end == PipelineEnd::done)
            setup_.segments->finish();
        else
            setup_.segments->close();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        error_ = std::move(error);
        end_.store(end);
        ended_.notify_all();
    }
    buffer_.finish();
}

bool Pipeline::waitForEnd(std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> hold(lock_);
    return ended_.wait_for(hold, limit, [&] { return end_.load() != PipelineEnd::running; });
}

bool Pipeline::waitForDropped(std::uint64_t count, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait_for(hold, limit,
                    [&] { return dropped_.load() > count || end_.load() != PipelineEnd::running; });
    return dropped_.load() > count;
}

int Pipeline::writeOutput(void* self, std::uint8_t* data, int size) {
    auto* me = static_cast<Pipeline*>(self);
    if (size <= 0) return 0;
    const bool kept = me->setup_.segments ? me->writeSegments(data, static_cast<std::size_t>(size))
                                          : me->buffer_.write(data, static_cast<std::size_t>(size));
    return kept ? size : AVERROR_EXIT;
}

// The writer's output into the segments, in whole 188-byte packets and without the SDT (PID 0x11): each
// segment then begins with the PAT and PMT, where HLS players look for them, and the SDT carries nothing a
// player uses. The writer writes whole packets only, so nothing is pending when it has been flushed for a
// cut.
bool Pipeline::writeSegments(const std::uint8_t* data, std::size_t size) {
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
    const bool written =
        setup_.segments->append(reinterpret_cast<const std::uint8_t*>(pending_.data()), kept);
    pending_.erase(0, whole);
    return written;
}

void Pipeline::run() {
    Interrupt interrupt(&stop_);
    interrupt.extend(setup_.silence);
    std::string error;
    InputContext input = openSource(setup_.source, interrupt, error);
    if (!input) {
        const bool silent = error == "no answer in time";
        finish(stop_    ? PipelineEnd::stopped
               : silent ? PipelineEnd::silent
                        : PipelineEnd::failed,
               silent ? kSilentSourceText : error);
        return;
    }
    const ProbeResult described = describeInput(*input, setup_.source);
    {
        std::lock_guard<std::mutex> hold(lock_);
        duration_ = described.duration;
    }
    opened_.store(true);
    try {
        const int threads = setup_.videoThreads;
        if (setup_.start.count() > 0 && !described.live) {
            const std::int64_t target = std::int64_t(setup_.start.count()) * 1000;  // AV_TIME_BASE is 1 us
            check(avformat_seek_file(input.get(), -1, INT64_MIN, target, target, 0), "seeking");
        }
        AVFormatContext* rawOut = nullptr;
        check(avformat_alloc_output_context2(&rawOut, nullptr, "mpegts", nullptr), "the MPEG-TS writer");
        OutputContext output(rawOut);
        auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
        if (!ioBuffer) throw std::bad_alloc();
        IoContext io(
            avio_alloc_context(ioBuffer, kIoBufferSize, 1, this, nullptr, &Pipeline::writeOutput, nullptr));
        if (!io) {
            av_free(ioBuffer);
            throw std::bad_alloc();
        }
        output->pb = io.get();
        output->flags |= AVFMT_FLAG_CUSTOM_IO;

        const int videoIn = chooseVideo(*input, setup_.maxHeight);
        const int audioIn = av_find_best_stream(input.get(), AVMEDIA_TYPE_AUDIO, -1, videoIn, nullptr, 0);
        if (videoIn < 0 && audioIn < 0) throw MediaError("not media");
        std::vector<Route> routes(input->nb_streams);
        SegmentStore* const store = setup_.segments.get();
        int cutOutput = -1;  // the output stream segments are cut by: the video, else the audio
        std::optional<std::int64_t> segmentStart;  // the open segment's first stamp, in its time base
        double reached = 0;
        // Before a packet of the cut stream: the open segment is cut there when it is at least the target
        // long and the packet is a key frame, or whatever the packet when it has reached the target duration
        // (its length then passes it by less than a frame: rounded, as a player reads it, it stays within).
        // The writer's queue, the writer and its I/O are flushed first, so that the segment holds every byte
        // of what came before; the next segment begins with the tables again.
        auto segmentBefore = [&](const AVPacket& packet) {
            if (!store || packet.stream_index != cutOutput) return;
            const std::int64_t stamp = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
            if (stamp == AV_NOPTS_VALUE) return;
            const AVRational base = output->streams[cutOutput]->time_base;
            const double at = double(stamp) * av_q2d(base);
            reached =
                std::max(reached, at + double(std::max<std::int64_t>(0, packet.duration)) * av_q2d(base));
            store->progress(reached);
            if (!segmentStart) {
                store->cut(at);
                segmentStart = stamp;
                return;
            }
            // Compared in whole units of the stream's time base (a sum of seconds as doubles may fall short).
            const std::int64_t length = stamp - *segmentStart;
            const bool key = packet.flags & AV_PKT_FLAG_KEY;
            const SegmentLimits& limits = store->limits();
            if (!(key && av_compare_ts(length, base, limits.target.count(), AVRational{1, 1000}) >= 0) &&
                av_compare_ts(length, base, limits.targetDuration, AVRational{1, 1}) < 0)
                return;
            check(av_interleaved_write_frame(output.get(), nullptr), "flushing the MPEG-TS writer's queue");
            check(av_write_frame(output.get(), nullptr), "flushing the MPEG-TS writer");
            avio_flush(output->pb);
            if (!store->cut(at)) throw MediaError("stopped");
            check(av_opt_set(output->priv_data, "mpegts_flags", "+resend_headers", 0), "the MPEG-TS tables");
            segmentStart = stamp;
        };
        auto packetOut = [&](int outIndex, const AVRational* base) {
            return [&, outIndex, base](AVPacket* packet) {
                packet->stream_index = outIndex;
                av_packet_rescale_ts(packet, *base, output->streams[outIndex]->time_base);
                segmentBefore(*packet);
                const int status = av_interleaved_write_frame(output.get(), packet);
                if (status == AVERROR_EXIT || stop_) throw MediaError("stopped");
            };
        };
        std::vector<AVRational> encoderBases(input->nb_streams);
        for (const int index : {videoIn, audioIn}) {
            if (index < 0) continue;
            AVStream* in = input->streams[index];
            AVStream* out = avformat_new_stream(output.get(), nullptr);
            if (!out) throw std::bad_alloc();
            Route& route = routes[std::size_t(index)];
            route.output = out->index;
            const bool video = index == videoIn;
            const bool transcode = video ? setup_.decision.transcodeVideo : setup_.decision.transcodeAudio;
            if (!transcode) {
                check(avcodec_parameters_copy(out->codecpar, in->codecpar), "stream parameters");
                out->codecpar->codec_tag = 0;
                out->time_base = in->time_base;
                continue;
            }
            AVRational& base = encoderBases[std::size_t(index)];
            if (video)
                route.transcoder =
                    std::make_unique<VideoTranscoder>(*in, av_guess_frame_rate(input.get(), in, nullptr),
                                                      threads, packetOut(out->index, &base));
            else
                route.transcoder = std::make_unique<AudioTranscoder>(*in, packetOut(out->index, &base));
            base = route.transcoder->encoder().time_base;
            if (setup_.start.count() > 0 && !described.live)
                route.transcoder->skipBefore(
                    double(setup_.start.count()) / 1000.0 +
                    (input->start_time != AV_NOPTS_VALUE ? double(input->start_time) / AV_TIME_BASE : 0));
            check(avcodec_parameters_from_context(out->codecpar, &route.transcoder->encoder()),
                  "stream parameters");
            out->time_base = base;
        }
        for (unsigned i = 0; i < input->nb_streams; ++i)
            if (routes[i].output < 0) input->streams[i]->discard = AVDISCARD_ALL;
        cutOutput = routes[std::size_t(videoIn >= 0 ? videoIn : audioIn)].output;
        check(avformat_write_header(output.get(), nullptr), "the MPEG-TS header");

        Packet packet = makePacket();
        // A live source outran the reader: what it sends is dropped up to the next key frame that finds the
        // buffer half empty, so the reader loses the rest of a group of pictures (and whole ones after it)
        // and never gets a picture without what it refers to. The dropping begins a margin before the limit
        // (a quarter of it, at most 1 MiB: the writer's queue and I/O buffer hold about that much).
        bool skipping = false;
        const std::size_t skipMargin = std::min<std::size_t>(1024 * 1024, buffer_.limit() / 4);
        while (!stop_) {
            interrupt.extend(setup_.silence);
            const int status = av_read_frame(input.get(), packet.get());
            if (status == AVERROR_EOF) break;
            if (status == AVERROR(EAGAIN)) continue;
            if (status < 0) {
                if (stop_) break;
                if (interrupt.timedOut()) {
                    finish(PipelineEnd::silent, kSilentSourceText);
                    return;
                }
                if (status == AVERROR_EOF || avio_feof(input->pb)) break;
                throw MediaError("reading the source: " + errorText(status));
            }
            const int index = packet->stream_index;
            Route* route =
                index >= 0 && std::size_t(index) < routes.size() ? &routes[std::size_t(index)] : nullptr;
            if (!route || route->output < 0) {
                av_packet_unref(packet.get());
                continue;
            }
            if (described.live && !store) {  // segments of a live source leave the window instead
                const std::size_t held = buffer_.size();
                if (!skipping && held + skipMargin > buffer_.limit()) {
                    skipping = true;
                    {
                        std::lock_guard<std::mutex> hold(lock_);
                        dropped_.fetch_add(1);
                    }
                    ended_.notify_all();
                }
                const bool key =
                    index == (videoIn >= 0 ? videoIn : audioIn) && (packet->flags & AV_PKT_FLAG_KEY);
                if (skipping && key && held < buffer_.limit() / 2) skipping = false;
                if (skipping) {
                    av_packet_unref(packet.get());
                    continue;
                }
            }
            if (route->transcoder) {
                route->transcoder->send(packet.get());
                av_packet_unref(packet.get());
            } else {
                const AVRational base = input->streams[index]->time_base;
                packetOut(route->output, &base)(packet.get());
            }
        }
        if (stop_) {
            finish(PipelineEnd::stopped, "stopped");
            return;
        }
        for (Route& route : routes)
            if (route.transcoder) route.transcoder->send(nullptr);
        check(av_write_trailer(output.get()), "the end of the MPEG-TS");
        avio_flush(io.get());
        finish(PipelineEnd::done, {});
    } catch (const MediaError& failure) {
        finish(stop_ ? PipelineEnd::stopped : PipelineEnd::failed, stop_ ? "stopped" : failure.what());
    } catch (const std::bad_alloc&) {
        finish(PipelineEnd::failed, "out of memory");
    }
}

}  // namespace mivuno::media
