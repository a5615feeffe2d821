// mivuno-cli probe URL|FILE [--user-agent UA] [--referer R]: what the source is, read through the FFmpeg
// libraries (10 s at most), as TAB-separated KEY VALUE lines: container, format, duration (or live), then one
// line per stream "stream N" with its kind, codec, profile, level, size and channels, then one line per audio
// track and one per subtitle track (printTrack).
#include "cli/console.h"
#include "cli/verbs.h"
#include "media/probe.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace mivuno::cli {
namespace {

constexpr const char* kVerb = "probe";

// "audio N" or "subtitle N" (N counted among its kind from 1), then TAB-separated: language, codec, the
// channels ("2ch") of an audio track or the form ("text", "picture") of a subtitle, the flags ("default",
// "forced", "default,forced") and the title; "-" stands for each one that is empty or unknown.
void printTrack(const media::Track& track) {
    const bool audio = track.kind == media::StreamKind::audio;
    std::string shape = "-";
    if (audio && track.channels > 0) shape = std::to_string(track.channels) + "ch";
    if (!audio && track.form != media::SubtitleForm::unknown) shape = media::subtitleFormName(track.form);
    std::string flags = track.isDefault ? "default" : "";
    if (track.forced) flags += flags.empty() ? "forced" : ",forced";
    std::printf("%s %d\t%s\t%s\t%s\t%s\t%s\n", audio ? "audio" : "subtitle", track.number,
                printableLine(track.language).c_str(), printableLine(track.codec).c_str(), shape.c_str(),
                printableLine(flags).c_str(), printableLine(track.title).c_str());
}

}  // namespace

// Reads the source's options (--user-agent, --referer) after it; the usage error for anything else.
int readSourceOptions(const char* verb, int argc, char** argv, int first, media::SourceRequest& request) {
    for (int i = first; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg != "--user-agent" && arg != "--referer")
            return usageError(verb, "unknown option " + std::string(arg));
        if (i + 1 >= argc) return usageError(verb, std::string(arg) + " needs a value");
        std::string value = argv[++i];
        if (!media::isSafeHeaderValue(value))
            return usageError(verb, std::string(arg) + " holds a control character");
        (arg == "--user-agent" ? request.userAgent : request.referer) = std::move(value);
    }
    return kExitDone;
}

int runProbe(int argc, char** argv) {
    if (argc < 2) return usageError(kVerb, "no source given");
    media::SourceRequest request;
    request.address = argv[1];
    if (const int status = readSourceOptions(kVerb, argc, argv, 2, request); status != kExitDone)
        return status;
    const media::ProbeResult result = media::probeSource(request);
    if (!result.ok) {
        std::fprintf(stderr, "mivuno-cli probe: %s: %s\n", request.address.c_str(),
                     media::failureText(result.failure).c_str());
        return result.failure.kind == media::FailureKind::noAnswer ? kExitNoAnswer : kExitFailed;
    }
    std::printf("container\t%s\n", media::containerName(result.container));
    std::printf("format\t%s\n", printableLine(result.formatName).c_str());
    if (result.duration)
        std::printf("duration\t%.3f\n", static_cast<double>(result.duration->count()) / 1000.0);
    else
        std::printf("duration\tlive\n");
    std::size_t index = 0;
    for (const media::StreamInfo& s : result.streams) {
        std::printf("stream %zu\t%s %s", index++, media::streamKindName(s.kind),
                    printableLine(s.codec).c_str());
        if (!s.profile.empty()) std::printf(" profile=%s", printableLine(s.profile).c_str());
        if (s.level > 0) std::printf(" level=%d", s.level);
        if (s.width > 0 && s.height > 0) std::printf(" size=%dx%d", s.width, s.height);
        if (s.channels > 0) std::printf(" channels=%d", s.channels);
        if (s.sampleRate > 0) std::printf(" rate=%d", s.sampleRate);
        std::printf("\n");
    }
    for (const media::Track& track : result.tracks)
        if (track.kind == media::StreamKind::audio) printTrack(track);
    for (const media::Track& track : result.tracks)
        if (track.kind == media::StreamKind::subtitle) printTrack(track);
    return kExitDone;
}

}  // namespace mivuno::cli
