/*
 * Opens a source under a deadline and turns what libavformat found in it into a ProbeResult.
 * probeSource does both steps, while the pipeline opens its own input and calls describeInput
 * alone. describeInput gathers the streams before it picks the container, because Matroska and
 * WebM are told apart by the codecs just gathered. The name functions map the enums to fixed
 * strings.
 */
#include "media/probe.h"

#include <string_view>

namespace mivuno::media {

const char* containerName(Container container) {
    switch (container) {
        case Container::hls:
            return "hls";
        case Container::dash:
            return "dash";
        case Container::mpegts:
            return "mpegts";
        case Container::mp4:
            return "mp4";
        case Container::mkv:
            return "mkv";
        case Container::webm:
            return "webm";
        case Container::avi:
            return "avi";
        case Container::flv:
            return "flv";
        case Container::mp3:
            return "mp3";
        case Container::other:
            break;
    }
    return "other";
}

const char* streamKindName(StreamKind kind) {
    switch (kind) {
        case StreamKind::video:
            return "video";
        case StreamKind::audio:
            return "audio";
        case StreamKind::subtitle:
            return "subtitle";
        case StreamKind::other:
            break;
    }
    return "other";
}

const char* subtitleFormName(SubtitleForm form) {
    switch (form) {
        case SubtitleForm::text:
            return "text";
        case SubtitleForm::picture:
            return "picture";
        case SubtitleForm::unknown:
            break;
    }
    return "unknown";
}

// Goes by the property flags of the codec's descriptor, so no codec list is kept here; an id
// without a descriptor, or one of another media type, gives unknown.
SubtitleForm subtitleFormOf(AVCodecID codec) {
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    if (!descriptor || descriptor->type != AVMEDIA_TYPE_SUBTITLE) return SubtitleForm::unknown;
    if (descriptor->props & AV_CODEC_PROP_TEXT_SUB) return SubtitleForm::text;
    if (descriptor->props & AV_CODEC_PROP_BITMAP_SUB) return SubtitleForm::picture;
    return SubtitleForm::unknown;
}

// The pointer refers into streams, so it holds only while this result lives and its streams are
// not changed; null when no stream has the kind.
const StreamInfo* ProbeResult::firstOf(StreamKind kind) const {
    for (const StreamInfo& stream : streams)
        if (stream.kind == kind) return &stream;
    return nullptr;
}

namespace {

// The container from the demuxer's name; Matroska and WebM share one demuxer and are told apart by codecs
// (WebM carries only VP8/VP9/AV1 and Vorbis/Opus).
Container containerOf(std::string_view name, const std::vector<StreamInfo>& streams) {
    if (name == "hls") return Container::hls;
    if (name == "dash") return Container::dash;
    if (name == "mpegts") return Container::mpegts;
    // libavformat names this demuxer with a comma-separated list (mov, mp4, m4a and more), so the
    // name is searched, not compared whole.
    if (name.find("mp4") != std::string_view::npos || name.find("mov") != std::string_view::npos)
        return Container::mp4;
    if (name == "avi") return Container::avi;
    if (name == "flv" || name == "live_flv") return Container::flv;
    if (name == "mp3") return Container::mp3;
    if (name.find("matroska") != std::string_view::npos) {
        // One audio or video stream with a codec outside the WebM set settles it as mkv: VP9 with
        // AAC is mkv, VP9 with Opus is webm. Subtitle and other streams have no say.
        for (const StreamInfo& s : streams) {
            const bool webmCodec = s.codec == "vp8" || s.codec == "vp9" || s.codec == "av1" ||
                                   s.codec == "vorbis" || s.codec == "opus";
            if ((s.kind == StreamKind::video || s.kind == StreamKind::audio) && !webmCodec)
                return Container::mkv;
        }
        return name.find("webm") != std::string_view::npos ? Container::webm : Container::mkv;
    }
    return Container::other;
}

StreamKind kindOf(AVMediaType type) {
    switch (type) {
        case AVMEDIA_TYPE_VIDEO:
            return StreamKind::video;
        case AVMEDIA_TYPE_AUDIO:
            return StreamKind::audio;
        case AVMEDIA_TYPE_SUBTITLE:
            return StreamKind::subtitle;
        default:
            return StreamKind::other;
    }
}

// A tag's value, at most limit bytes of it: a longer one is cut before the UTF-8 character that would cross
// the bound (at most three continuation bytes are given back).
std::string boundedTag(const AVDictionary* metadata, const char* key, std::size_t limit) {
    const AVDictionaryEntry* entry = av_dict_get(metadata, key, nullptr, 0);
    if (!entry || !entry->value) return {};
    const std::string_view value(entry->value);
    if (value.size() <= limit) return std::string(value);
    // value[cut] is the first byte left out; while it is a continuation byte, the cut lies inside
    // a character and moves back. With limit 4, "abcé" (5 bytes, the é at 3 and 4) is cut at 4,
    // then at 3, and gives "abc".
    std::size_t cut = limit;
    for (int back = 0; back < 3 && cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return std::string(value.substr(0, cut));
}

// The audio and subtitle streams as tracks, numbered among their kind.
std::vector<Track> tracksOf(const AVFormatContext& input) {
    std::vector<Track> tracks;
    int audios = 0;
    int subtitles = 0;
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& stream = *input.streams[i];
        const AVCodecParameters& par = *stream.codecpar;
        const StreamKind kind = kindOf(par.codec_type);
        if (kind != StreamKind::audio && kind != StreamKind::subtitle) continue;
        Track track;
        track.kind = kind;
        // Counts from 1 within the kind, whereas stream keeps the index in the whole input: video,
        // audio, subtitle, audio give the audio tracks 1 and 2 at streams 1 and 3.
        track.number = kind == StreamKind::audio ? ++audios : ++subtitles;
        track.stream = static_cast<int>(i);
        track.codec = avcodec_get_name(par.codec_id);
        track.language = boundedTag(stream.metadata, "language", kTrackLanguageLimit);
        track.title = boundedTag(stream.metadata, "title", kTrackTitleLimit);
        if (kind == StreamKind::audio) track.channels = par.ch_layout.nb_channels;
        track.isDefault = (stream.disposition & AV_DISPOSITION_DEFAULT) != 0;
        track.forced = (stream.disposition & AV_DISPOSITION_FORCED) != 0;
        if (kind == StreamKind::subtitle) track.form = subtitleFormOf(par.codec_id);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

}  // namespace

ProbeResult describeInput(const AVFormatContext& input, const SourceRequest& request) {
    ProbeResult result;
    result.ok = true;
    result.needsHeaders = request.needsHeaders();
    result.formatName = input.iformat && input.iformat->name ? input.iformat->name : "";
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVCodecParameters& par = *input.streams[i]->codecpar;
        StreamInfo info;
        info.kind = kindOf(par.codec_type);
        info.codec = avcodec_get_name(par.codec_id);
        // The name is null for a profile libavcodec does not know, and a std::string must not be
        // assigned null.
        if (const char* profile = avcodec_profile_name(par.codec_id, par.profile)) info.profile = profile;
        info.level = par.level > 0 ? par.level : 0;
        info.width = par.width;
        info.height = par.height;
        info.channels = par.ch_layout.nb_channels;
        info.sampleRate = par.sample_rate;
        // The library's rate is 64 bits wide; one that is unknown or not below INT32_MAX is told
        // as 0, as 3 000 000 000 would be.
        info.bitRate = par.bit_rate > 0 && par.bit_rate < INT32_MAX ? static_cast<int>(par.bit_rate) : 0;
        result.streams.push_back(std::move(info));
    }
    result.tracks = tracksOf(input);
    result.container = containerOf(result.formatName, result.streams);
    // The library counts in microseconds: 90 500 000 becomes 90 500 ms.
    if (input.duration != AV_NOPTS_VALUE && input.duration > 0)
        result.duration = std::chrono::milliseconds(input.duration / 1000);
    // No known length means live. The pipeline relies on this: it then ignores the requested start
    // and, when it writes no segments, drops packets for a slow reader.
    result.live = !result.duration;
    return result;
}

ProbeResult probeSource(const SourceRequest& request, const ProbeOptions& options) {
    // Declared before input and so destroyed after it: the fetch guard reached through the
    // interrupt has to outlive the context.
    Interrupt interrupt(options.stop);
    interrupt.extend(options.timeout);
    ProbeResult result;
    InputContext input = openSource(request, interrupt, result.failure);
    if (!input) return result;
    return describeInput(*input, request);
}

}  // namespace mivuno::media
