#include "media/pipeline.h"

#include "media/live_drop.h"
#include "media/media_error.h"
#include "media/probe.h"
#include "media/transcoders.h"

#include <cstdlib>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace mivuno::media {
namespace {

constexpr int kIoBufferSize = 64 * 1024;

// The video stream to send: the tallest picture at most maxHeight high, the highest bit rate among equals (a
// variant's own or its program's); the library's best when none fits. -1 when there is no video.
int chooseVideo(AVFormatContext& input, int maxHeight) {
    int chosen = -1;
    std::int64_t chosenHeight = -1, chosenRate = -1;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters& par = *input.streams[i]->codecpar;
        // Cover art is also listed as a video stream, but it is a single still picture and must
        // not win over real video.
        if (par.codec_type != AVMEDIA_TYPE_VIDEO ||
            (input.streams[i]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        if (par.height > maxHeight) continue;
        // The stream's own rate counts if it is positive; otherwise the programs containing the
        // stream are searched until one gives a positive variant rate.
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
        // With a limit of 1080, streams of 720 at 3 Mbit/s, 1080 at 5, 1080 at 6 and 2160 at 15
        // give the third. Starting from -1 lets a stream of unknown height (0) or rate be chosen
        // when nothing better turns up.
        if (par.height > chosenHeight || (par.height == chosenHeight && rate > chosenRate)) {
            chosen = int(i);
            chosenHeight = par.height;
            chosenRate = rate;
        }
    }
    // Without any video the library returns a negative error code, so test the result by its sign.
    return chosen >= 0 ? chosen : av_find_best_stream(&input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
}

// How one input stream goes out.
struct Route {
    int output = -1;  // the output stream's index
    std::unique_ptr<Transcoder> transcoder;
    AVRational encoderBase{};  // the time base of the transcoder's packets
};

// Begins a file (not a live source) at the setup's start, at the key frame before it.
void seekToStart(AVFormatContext& input, std::chrono::milliseconds start, bool live) {
    if (start.count() <= 0 || live) return;
    const std::int64_t target = std::int64_t(start.count()) * 1000;  // AV_TIME_BASE is 1 us
    checkCall(avformat_seek_file(&input, -1, INT64_MIN, target, target, 0), "seeking");
}

}  // namespace

struct Pipeline::Output {
    OutputContext writer;
    IoContext io;
    std::vector<Route> routes;  // one per input stream
    int videoIn = -1;
    int audioIn = -1;
    int mainIn() const { return videoIn >= 0 ? videoIn : audioIn; }  // the stream the output follows
};

Pipeline::Pipeline(PipelineSetup setup) : setup_(std::move(setup)), buffer_(setup_.bufferLimit) {}

Pipeline::~Pipeline() {
    stop();
}

bool Pipeline::start() {
    if (worker_.joinable()) return true;
    try {
        worker_ = std::thread([this] { run(); });
    } catch (const std::system_error&) {
        finish(PipelineEnd::failed, {FailureKind::noThread});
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

SourceFailure Pipeline::failure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return failure_;
}

std::optional<std::chrono::milliseconds> Pipeline::duration() const {
    std::lock_guard<std::mutex> hold(lock_);
    return duration_;
}

void Pipeline::finish(PipelineEnd end, SourceFailure failure) {
    if (setup_.segments) {  // before the end is told: whoever waits for it finds the playlist complete
        if (end == PipelineEnd::done)
            setup_.segments->finish();
        else
            setup_.segments->close();
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        failure_ = std::move(failure);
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
    // The wait also ends when the pipeline does, so its own result is not used; the count is
    // compared again below. A caller that has seen 2 passes 2 and gets true once a third run is
    // dropped.
    ended_.wait_for(hold, limit,
                    [&] { return dropped_.load() > count || end_.load() != PipelineEnd::running; });
    return dropped_.load() > count;
}

int Pipeline::writeOutput(void* self, std::uint8_t* data, int size) {
    auto* me = static_cast<Pipeline*>(self);
    if (size <= 0) return 0;
    const bool kept = me->segmenter_ ? me->segmenter_->write(data, static_cast<std::size_t>(size))
                                     : me->buffer_.write(data, static_cast<std::size_t>(size));
    return kept ? size : AVERROR_EXIT;
}

// A source that did not answer in time at its open has fallen silent.
void Pipeline::endUnopened(const SourceFailure& failure) {
    const bool silent = failure.kind == FailureKind::noAnswer;
    finish(stop_    ? PipelineEnd::stopped
           : silent ? PipelineEnd::silent
                    : PipelineEnd::failed,
           silent ? SourceFailure{FailureKind::silent} : failure);
}

// The MPEG-TS writer, writing through writeOutput.
void Pipeline::openOutput(Output& out) {
    AVFormatContext* rawOut = nullptr;
    checkCall(avformat_alloc_output_context2(&rawOut, nullptr, "mpegts", nullptr), "the MPEG-TS writer");
    out.writer.reset(rawOut);
    auto* ioBuffer = static_cast<std::uint8_t*>(av_malloc(kIoBufferSize));
    if (!ioBuffer) throw std::bad_alloc();
    out.io.reset(
        avio_alloc_context(ioBuffer, kIoBufferSize, 1, this, nullptr, &Pipeline::writeOutput, nullptr));
    if (!out.io) {
        av_free(ioBuffer);
        throw std::bad_alloc();
    }
    out.writer->pb = out.io.get();
    out.writer->flags |= AVFMT_FLAG_CUSTOM_IO;
}

// The video stream the setup allows and the best audio stream, each an output stream, copied or with its
// transcoder; every other input stream is discarded.
void Pipeline::addStreams(AVFormatContext& input, Output& out, bool live) {
    out.videoIn = chooseVideo(input, setup_.maxHeight);
    out.audioIn = av_find_best_stream(&input, AVMEDIA_TYPE_AUDIO, -1, out.videoIn, nullptr, 0);
    if (out.videoIn < 0 && out.audioIn < 0) throw MediaError(SourceFailure{FailureKind::notMedia});
    out.routes.resize(input.nb_streams);
    for (const int index : {out.videoIn, out.audioIn}) {
        if (index < 0) continue;
        AVStream* in = input.streams[index];
        AVStream* stream = avformat_new_stream(out.writer.get(), nullptr);
        if (!stream) throw std::bad_alloc();
        Route& route = out.routes[std::size_t(index)];
        route.output = stream->index;
        const bool video = index == out.videoIn;
        if (!(video ? setup_.decision.transcodeVideo : setup_.decision.transcodeAudio)) {
            checkCall(avcodec_parameters_copy(stream->codecpar, in->codecpar), "stream parameters");
            stream->codecpar->codec_tag = 0;
            stream->time_base = in->time_base;
            continue;
        }
        PacketOut packets = [this, &out, &route](AVPacket* packet) {
            sendOut(out, route.output, route.encoderBase, packet);
        };
        route.transcoder = video ? makeVideoTranscoder(*in, av_guess_frame_rate(&input, in, nullptr),
                                                       setup_.videoThreads, std::move(packets))
                                 : makeAudioTranscoder(*in, std::move(packets));
        route.encoderBase = route.transcoder->encoder().time_base;
        if (setup_.start.count() > 0 && !live)
            route.transcoder->skipBefore(
                double(setup_.start.count()) / 1000.0 +
                (input.start_time != AV_NOPTS_VALUE ? double(input.start_time) / AV_TIME_BASE : 0));
        checkCall(avcodec_parameters_from_context(stream->codecpar, &route.transcoder->encoder()),
                  "stream parameters");
        stream->time_base = route.encoderBase;
    }
    for (unsigned i = 0; i < input.nb_streams; ++i)
        if (out.routes[i].output < 0) input.streams[i]->discard = AVDISCARD_ALL;
    if (segmenter_) segmenter_->cutBy(out.routes[std::size_t(out.mainIn())].output);
}

// One packet to the writer, its stamps from base to its output stream's time base (a segment is cut before
// it where one may begin).
void Pipeline::sendOut(Output& out, int outputStream, AVRational base, AVPacket* packet) {
    packet->stream_index = outputStream;
    av_packet_rescale_ts(packet, base, out.writer->streams[outputStream]->time_base);
    if (segmenter_) segmenter_->before(*out.writer, *packet);
    const int status = av_interleaved_write_frame(out.writer.get(), packet);
    if (status == AVERROR_EXIT || stop_) throw MediaError(SourceFailure{FailureKind::stopped});
}

void Pipeline::countDrop() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        dropped_.fetch_add(1);
    }
    ended_.notify_all();
}

// Reads the source to its end (or a stop) and sends each packet of a routed stream out, through its
// transcoder or copied. A live source written as one MPEG-TS keeps the drop rule (live segments leave the
// window instead). False when the source fell silent.
bool Pipeline::copyPackets(AVFormatContext& input, Output& out, Interrupt& interrupt, bool live) {
    Packet packet = makePacket();
    std::optional<LiveDrop> drops;
    if (live && !segmenter_) drops.emplace(buffer_.limit());
    while (!stop_) {
        interrupt.extend(setup_.silence);
        const int status = av_read_frame(&input, packet.get());
        if (status == AVERROR_EOF) break;
        if (status == AVERROR(EAGAIN)) continue;
        if (status < 0) {
            if (stop_) break;
            if (interrupt.guard().exceeded() != FailureKind::none)
                throw MediaError(SourceFailure{interrupt.guard().exceeded()});
            if (interrupt.timedOut()) return false;
            if (avio_feof(input.pb)) break;
            throw MediaError("reading the source: " + errorText(status));
        }
        interrupt.guard().mediaArrived();
        const int index = packet->stream_index;
        Route* route =
            index >= 0 && std::size_t(index) < out.routes.size() ? &out.routes[std::size_t(index)] : nullptr;
        if (!route || route->output < 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (drops) {
            const bool key = index == out.mainIn() && (packet->flags & AV_PKT_FLAG_KEY);
            const LiveDrop::Verdict verdict = drops->next(buffer_.size(), key);
            if (verdict.began) countDrop();
            if (verdict.drop) {
                av_packet_unref(packet.get());
                continue;
            }
        }
        if (route->transcoder) {
            route->transcoder->send(packet.get());
            av_packet_unref(packet.get());
        } else {
            sendOut(out, route->output, input.streams[index]->time_base, packet.get());
        }
    }
    return true;
}

void Pipeline::run() {
    Interrupt interrupt(&stop_);
    interrupt.extend(setup_.silence);
    SourceFailure failure;
    InputContext input = openSource(setup_.source, interrupt, failure);
    if (!input) {
        endUnopened(failure);
        return;
    }
    const ProbeResult described = describeInput(*input, setup_.source);
    {
        std::lock_guard<std::mutex> hold(lock_);
        duration_ = described.duration;
    }
    opened_.store(true);
    if (setup_.segments) segmenter_ = std::make_unique<TsSegmenter>(*setup_.segments);
    try {
        seekToStart(*input, setup_.start, described.live);
        Output out;
        openOutput(out);
        addStreams(*input, out, described.live);
        checkCall(avformat_write_header(out.writer.get(), nullptr), "the MPEG-TS header");
        if (!copyPackets(*input, out, interrupt, described.live)) {
            finish(PipelineEnd::silent, {FailureKind::silent});
            return;
        }
        if (stop_) {
            finish(PipelineEnd::stopped, {FailureKind::stopped});
            return;
        }
        for (Route& route : out.routes)
            if (route.transcoder) route.transcoder->send(nullptr);
        checkCall(av_write_trailer(out.writer.get()), "the end of the MPEG-TS");
        avio_flush(out.io.get());
        finish(PipelineEnd::done, {});
    } catch (const MediaError& error) {
        finish(stop_ ? PipelineEnd::stopped : PipelineEnd::failed,
               stop_ ? SourceFailure{FailureKind::stopped} : error.failure);
    } catch (const std::bad_alloc&) {
        finish(PipelineEnd::failed, {FailureKind::outOfMemory});
    }
}

}  // namespace mivuno::media
