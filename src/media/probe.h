// What a source is: its container, its streams (codec, profile, level, picture size, channels) and its
// duration or that it is live, read through libavformat within a deadline.
#pragma once

#include "media/source_input.h"

#include <atomic>
#include <chrono>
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

struct ProbeResult {
    bool ok = false;
    SourceFailure failure;  // when not ok: why
    Container container = Container::other;
    std::string formatName;  // the library's own name of the container ("matroska,webm", "hls", ...)
    std::vector<StreamInfo> streams;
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
