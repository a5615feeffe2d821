#include "media/decision.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace mivuno::media {

bool parseChoice(const std::string& text, Choice& out) {
    if (text == "auto") {
        out = Choice::automatic;
    } else if (text == "direct") {
        out = Choice::direct;
    } else if (text == "relay") {
        out = Choice::relay;
    } else {
        return false;
    }
    return true;
}

const char* pathName(Path path) {
    switch (path) {
        case Path::direct:
            return "direct";
        case Path::relay:
            return "relay";
        case Path::remux:
            return "remux";
        case Path::audioTranscode:
            return "audio transcode";
        case Path::videoTranscode:
            return "video transcode";
    }
    return "?";
}

namespace {

// A listed feature, or with an unknown answer what an unknown Sink assumes.
bool plays(Plays answer, bool assumed) {
    return answer == Plays::yes || (answer == Plays::unknown && assumed);
}

// Whether MPEG-TS carries a codec as it stands (else a relay or remux must transcode it).
bool tsCarries(const std::string& codec) {
    for (const char* carried :
         {"h264", "hevc", "mpeg2video", "mpeg1video", "mpeg4", "aac", "mp3", "mp2", "ac3", "eac3"})
        if (codec == carried) return true;
    return false;
}

// A video codec the renderer plays: H.264 unless its Sink says no, HEVC only when it says yes. Of the codecs
// a Sink cannot name, what the renderer takes in a container it lists is its own to judge (direct), and what
// MPEG-TS carries is copied.
bool videoPlays(const std::string& codec, const RendererPlays& r, bool direct) {
    if (codec == "h264") return plays(r.h264, true);
    if (codec == "hevc") return plays(r.hevc, false);
    return direct || tsCarries(codec);
}

// An audio codec the renderer plays: AAC and MP3 unless its Sink says no, AC3 and E-AC3 only when it says
// yes; DTS, TrueHD, Opus and FLAC never (they are made AAC); the others as for video.
bool audioPlays(const std::string& codec, const RendererPlays& r, bool direct) {
    if (codec == "aac") return plays(r.aac, true);
    if (codec == "mp3" || codec == "mp2") return plays(r.mp3, true);
    if (codec == "ac3" || codec == "eac3") return plays(r.ac3, false);
    if (codec == "dts" || codec == "truehd" || codec == "opus" || codec == "flac") return false;
    return direct || tsCarries(codec);
}

bool isOneOf(const std::string& codec, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (codec == name) return true;
    return false;
}

// A Cast receiver's codecs: its own list, and what the device says yes to; a bridged stream also needs
// MPEG-TS to carry it.
bool castVideoPlays(const std::string& codec, const RendererPlays& r, bool direct) {
    const bool listed = isOneOf(codec, {"h264", "vp8", "vp9"}) || (codec == "hevc" && r.hevc == Plays::yes);
    return listed && (direct || tsCarries(codec));
}

bool castAudioPlays(const std::string& codec, const RendererPlays& r, bool direct) {
    const bool listed = isOneOf(codec, {"aac", "mp3", "opus", "vorbis"}) ||
                        (isOneOf(codec, {"ac3", "eac3"}) && r.ac3 == Plays::yes);
    return listed && (direct || tsCarries(codec));
}

bool castContainerPlays(Container container, const RendererPlays& r) {
    switch (container) {
        case Container::hls:
        case Container::dash:
        case Container::mp4:
        case Container::webm:
        case Container::mp3:
            return true;
        case Container::mkv:
            return r.mkv == Plays::yes;
        case Container::mpegts:
        case Container::avi:
        case Container::flv:
        case Container::other:
            break;
    }
    return false;
}

bool containerPlays(Container container, const RendererPlays& r, Target target) {
    if (target == Target::castReceiver) return castContainerPlays(container, r);
    switch (container) {
        case Container::hls:
            return plays(r.hls, false);
        case Container::dash:
            return plays(r.dash, false);
        case Container::mpegts:
            return plays(r.mpegts, true);
        case Container::mp4:
            return plays(r.mp4, true);
        case Container::mp3:
            return plays(r.mp3, true);
        case Container::mkv:
            return plays(r.mkv, false);
        case Container::webm:
        case Container::avi:
        case Container::flv:
        case Container::other:
            break;
    }
    return false;
}

// The automatic decision; bridged: the direct way is out whatever the container.
Decision decideAutomatic(const ProbeResult& source, const RendererPlays& renderer, bool localFile,
                         Target target, bool bridged) {
    Decision out;
    const Path copied = localFile ? Path::remux : Path::relay;
    const StreamInfo* video = source.firstOf(StreamKind::video);
    const StreamInfo* audio = source.firstOf(StreamKind::audio);
    const bool direct =
        !bridged && containerPlays(source.container, renderer, target) && (localFile || !source.needsHeaders);
    const bool cast = target == Target::castReceiver;
    out.transcodeVideo = video && !(cast ? castVideoPlays(video->codec, renderer, direct)
                                         : videoPlays(video->codec, renderer, direct));
    out.transcodeAudio = audio && !(cast ? castAudioPlays(audio->codec, renderer, direct)
                                         : audioPlays(audio->codec, renderer, direct));
    if (out.transcodeVideo) {
        out.path = Path::videoTranscode;
    } else if (out.transcodeAudio) {
        out.path = Path::audioTranscode;
    } else if (!direct) {
        out.path = copied;
    }
    return out;
}

}  // namespace

Decision decide(const ProbeResult& source, const RendererPlays& renderer, Choice choice, bool localFile,
                Target target) {
    if (choice == Choice::direct) return {};
    if (choice == Choice::relay) return {localFile ? Path::remux : Path::relay, false, false};
    return decideAutomatic(source, renderer, localFile, target, false);
}

Decision decideBridged(const ProbeResult& source, const RendererPlays& renderer, bool localFile,
                       Target target) {
    return decideAutomatic(source, renderer, localFile, target, true);
}

std::string describePath(const Decision& decision, const ProbeResult& source) {
    if (decision.path == Path::direct) return "via direct";
    std::string out = "via ";
    out += decision.transcoded() ? "transcode" : decision.path == Path::remux ? "remux" : "relay";
    out += ':';
    bool first = true;
    auto part = [&](StreamKind kind, bool transcoded, const char* target) {
        const StreamInfo* stream = source.firstOf(kind);
        if (!stream) return;
        out += first ? " " : ", ";
        first = false;
        out += streamKindName(kind);
        out += ' ';
        out += stream->codec;
        if (transcoded) {
            out += "\u2192";
            out += target;
        } else {
            out += " copied";
        }
    };
    part(StreamKind::video, decision.transcodeVideo, "h264");
    part(StreamKind::audio, decision.transcodeAudio, "aac");
    return out;
}

int pictureHeightLimit(const std::vector<std::string>& videoProfiles) {
    static constexpr std::pair<std::string_view, int> kSizes[] = {
        {"QCIF", 144}, {"CIF", 288}, {"NTSC", 480}, {"PAL", 576}, {"SD", 576}, {"HD", 1080}, {"UHD", 2160}};
    if (videoProfiles.empty()) return kUnknownPictureHeight;
    int tallest = 0;
    for (const std::string& profile : videoProfiles) {
        int height = 0;
        std::string_view rest(profile);
        while (!rest.empty() && height == 0) {
            const std::size_t cut = rest.find('_');
            std::string_view token = rest.substr(0, cut);
            rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
            while (!token.empty() && token.back() >= '0' && token.back() <= '9')  // CIF15, QCIF30
                token.remove_suffix(1);
            for (const auto& [name, lines] : kSizes)
                if (token.size() == name.size() &&
                    std::equal(token.begin(), token.end(), name.begin(), [](char a, char b) {
                        return std::toupper(static_cast<unsigned char>(a)) == b;
                    }))
                    height = lines;
        }
        if (height == 0) height = kUnknownPictureHeight;  // this entry may hold any size
        tallest = std::max(tallest, height);
    }
    return tallest;
}

}  // namespace mivuno::media
