// What a source is: its container, its streams (codec, profile, level, picture size, channels), its audio
// and subtitle tracks (language, title, flags) and its duration or that it is live, read through libavformat
// within a deadline.
#pragma once

#include "media/source_input.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::media {

// The containers the decision tells apart.
enum class Container { hls, dash, mpegts, mp4, mkv, webm, avi, flv, mp3, other };
const char* containerName(Container container);  // "hls", "dash", "mpegts", "mp4", "mkv", ...

enum class StreamKind { video, audio, subtitle, other };
const char* streamKindName(StreamKind kind);  // "video", "audio", "subtitle", "other"

struct StreamInfo {
    StreamKind kind = StreamKind::other;
    std::string codec;    // the library's codec name: "h264", "hevc", "aac", "ac3", "eac3", "dts", ...
    std::string profile;  // "High", "Main", "LC", ...; empty when unknown
    int level = 0;        // H.264 41 = 4.1, HEVC 123 = 4.1 (level_idc); 0 when unknown
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleRate = 0;
    int bitRate = 0;  // bits per second; 0 when unknown
};

// How a subtitle track is drawn: as text (SubRip, ASS/SSA, mov_text, WebVTT ...) or as pictures (PGS, DVB,
// VobSub ...), as the library's codec descriptor marks it; unknown for a codec marked neither way (DVB
// teletext) or not known to it.
enum class SubtitleForm { text, picture, unknown };
const char* subtitleFormName(SubtitleForm form);  // "text", "picture", "unknown"
SubtitleForm subtitleFormOf(AVCodecID codec);

// The most bytes kept of a track's language and title tags (a tag is cut at the last whole UTF-8 character
// within the bound). A language is an ISO 639 code or a BCP 47 tag ("zh-Hans-CN"); a title is a line a user
// reads in a menu.
inline constexpr std::size_t kTrackLanguageLimit = 32;
inline constexpr std::size_t kTrackTitleLimit = 256;

// One audio or subtitle track as a user picks it.
struct Track {
    StreamKind kind = StreamKind::audio;  // audio or subtitle
    int number = 0;                       // among the tracks of its kind, from 1, in the container's order
    int stream = 0;                       // its index among all the source's streams
    std::string codec;                    // the library's codec name: "aac", "subrip", "ass", "mov_text", ...
    std::string language;                 // the "language" tag ("eng", "chi", "zh-Hans"); empty when none
    std::string title;                    // the "title" tag; empty when none
    int channels = 0;                     // audio: the channel count; 0 when unknown
    bool isDefault = false;               // AV_DISPOSITION_DEFAULT
    bool forced = false;                  // AV_DISPOSITION_FORCED
    SubtitleForm form = SubtitleForm::unknown;  // subtitles only
};

struct ProbeResult {
    bool ok = false;
    SourceFailure failure;  // when not ok: why
    Container container = Container::other;
    std::string formatName;  // the library's own name of the container ("matroska,webm", "hls", ...)
    std::vector<StreamInfo> streams;
    std::vector<Track> tracks;  // the audio and subtitle streams as tracks, in the container's order
    std::optional<std::chrono::milliseconds> duration;  // none when live or unknown
    bool live = false;          // no end: a live playlist or a stream without a duration
    bool needsHeaders = false;  // the request carried a User-Agent or Referer

    const StreamInfo* firstOf(StreamKind kind) const;
};

struct ProbeOptions {
    // The whole probe, every request of it: a user waits for the answer before anything is pushed, and a
    // source that needs longer to show its first packets will not play on a television either. The fetch
    // guard (media/fetch_guard.h) keeps the work between two checks of it small.
    std::chrono::milliseconds timeout{10000};
    const std::atomic<bool>* stop = nullptr;
};

ProbeResult probeSource(const SourceRequest& request, const ProbeOptions& options = {});

// The reading of an opened input into a result (the pipeline uses it on its own input).
ProbeResult describeInput(const AVFormatContext& input, const SourceRequest& request);

}  // namespace mivuno::media
