/*
 * Reads a renderer's Sink list and answers whether it plays a container or codec. parseSink cuts
 * the list at unescaped commas and addEntry turns each usable piece into a ProtocolEntry; the
 * questions are then answered from those entries alone. Just http-get entries count, and
 * isUnknownSink is asked first, since a list that is too open or has no such entry proves nothing.
 * Containers are matched by MIME type, codecs by MIME type or by a word in the DLNA profile name.
 */
#include "upnp/protocol_info.h"

#include <algorithm>
#include <cctype>
#include <span>

namespace mivuno::upnp {
namespace {

// Returns a view into the caller's text, so that text must outlive the result. The cast matters
// because std::isspace is undefined for negative char values, such as UTF-8 bytes where char is
// signed.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string uppered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// The value of DLNA.ORG_PN in the additional info ("NAME=VALUE;NAME=VALUE").
std::string profileOf(std::string_view additional) {
    while (!additional.empty()) {
        const auto semicolon = additional.find(';');
        const std::string_view part = trimmed(additional.substr(0, semicolon));
        // The prefix is 12 characters long, so the size test passes over a name with no value.
        // From DLNA.ORG_OP=01;DLNA.ORG_PN=AVC_MP4_BL the second part matches and gives AVC_MP4_BL,
        // its case unchanged.
        if (part.size() > 12 && uppered(part.substr(0, 12)) == "DLNA.ORG_PN=")
            return std::string(part.substr(12));
        // Needed before the step below: npos + 1 wraps to 0, so nothing would be removed and the
        // loop would not end.
        if (semicolon == std::string_view::npos) break;
        additional.remove_prefix(semicolon + 1);
    }
    return {};
}

void addEntry(std::vector<ProtocolEntry>& out, std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return;
    std::string_view fields[4];
    std::string_view rest = text;
    // Splits at the first three colons alone, so later colons stay in the additional info. A text
    // with fewer than three is dropped whole.
    for (int i = 0; i < 3; ++i) {
        const auto colon = rest.find(':');
        if (colon == std::string_view::npos) return;
        fields[i] = rest.substr(0, colon);
        rest.remove_prefix(colon + 1);
    }
    fields[3] = rest;
    ProtocolEntry entry;
    entry.protocol = std::string(trimmed(fields[0]));
    entry.network = std::string(trimmed(fields[1]));
    entry.mimeType = std::string(trimmed(fields[2]));
    entry.additional = std::string(trimmed(fields[3]));
    entry.profile = profileOf(entry.additional);
    entry.text = std::string(text);
    // The network and additional fields may be empty, but an entry without a protocol or type is
    // dropped.
    if (entry.protocol.empty() || entry.mimeType.empty()) return;
    out.push_back(std::move(entry));
}

bool isHttp(const ProtocolEntry& entry) {
    return lowered(entry.protocol) == "http-get";
}

bool isWildcardType(const ProtocolEntry& entry) {
    return entry.mimeType == "*" || entry.mimeType == "*/*";
}

using Names = std::span<const std::string_view>;

// The type lists are lower case because they are compared with lowered text; a capital letter in
// one would keep it from matching.
constexpr std::string_view kHlsTypes[] = {"application/vnd.apple.mpegurl",
                                          "application/x-mpegurl",
                                          "video/x-mpegurl",
                                          "audio/x-mpegurl",
                                          "audio/mpegurl",
                                          "video/mpegurl",
                                          "application/mpegurl"};
constexpr std::string_view kDashTypes[] = {"application/dash+xml"};
constexpr std::string_view kTsTypes[] = {"video/mpeg",     "video/mp2t",   "video/vnd.dlna.mpeg-tts",
                                         "video/x-mpegts", "video/mpegts", "video/x-mpeg2-ts"};
constexpr std::string_view kMp4Types[] = {"video/mp4", "video/x-m4v", "video/mpeg4", "video/quicktime"};
constexpr std::string_view kMkvTypes[] = {"video/x-matroska", "video/x-mkv", "video/mkv", "video/matroska"};

Names containerTypes(SinkFeature feature) {
    switch (feature) {
        case SinkFeature::hls:
            return kHlsTypes;
        case SinkFeature::dash:
            return kDashTypes;
        case SinkFeature::mpegts:
            return kTsTypes;
        case SinkFeature::mp4:
            return kMp4Types;
        case SinkFeature::mkv:
            return kMkvTypes;
        // The empty list marks a feature as no container, which is what isContainer tests; a new
        // container without a case above would be looked up as a codec.
        default:
            return {};
    }
}

// The MIME types and profile words that name a codec.
struct CodecNames {
    Names types;
    // Upper case, and found anywhere in the uppercased profile: AVC matches AVC_MP4_BL.
    Names profileWords;
};

constexpr std::string_view kH264Types[] = {"video/h264", "video/avc"};
constexpr std::string_view kH264Words[] = {"AVC", "H264"};
constexpr std::string_view kHevcTypes[] = {"video/hevc", "video/h265"};
constexpr std::string_view kHevcWords[] = {"HEVC", "H265"};
constexpr std::string_view kAacTypes[] = {"audio/aac", "audio/x-aac", "audio/aacp",
                                          "audio/mp4", "audio/x-m4a", "audio/vnd.dlna.adts"};
constexpr std::string_view kAacWords[] = {"AAC"};
constexpr std::string_view kAc3Types[] = {"audio/ac3", "audio/x-ac3", "audio/vnd.dolby.dd-raw", "audio/eac3"};
constexpr std::string_view kAc3Words[] = {"AC3"};
constexpr std::string_view kMp3Types[] = {"audio/mpeg", "audio/mp3", "audio/x-mp3", "audio/mpeg3"};
constexpr std::string_view kMp3Words[] = {"MP3"};

CodecNames codecNames(SinkFeature feature) {
    switch (feature) {
        case SinkFeature::h264:
            return {kH264Types, kH264Words};
        case SinkFeature::hevc:
            return {kHevcTypes, kHevcWords};
        case SinkFeature::aac:
            return {kAacTypes, kAacWords};
        case SinkFeature::ac3:
            return {kAc3Types, kAc3Words};
        case SinkFeature::mp3:
            return {kMp3Types, kMp3Words};
        default:
            return {};
    }
}

bool isContainer(SinkFeature feature) {
    return containerTypes(feature).size() > 0;
}

bool listed(Names list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

std::vector<ProtocolEntry> parseSink(std::string_view sink) {
    std::vector<ProtocolEntry> out;
    std::string current;
    for (std::size_t i = 0; i < sink.size() && out.size() < kSinkEntryLimit; ++i) {
        const char c = sink[i];
        // A backslash and comma stand for a comma inside an entry, so the entry does not end
        // there. A backslash before another character is kept.
        if (c == '\\' && i + 1 < sink.size() && sink[i + 1] == ',') {
            current.push_back(',');
            ++i;
        } else if (c == ',') {
            addEntry(out, current);
            current.clear();
        } else {
            current.push_back(c);
        }
    }
    // The last entry has no comma after it. Dropped texts do not count towards the limit, as out
    // grows just with the entries kept.
    if (out.size() < kSinkEntryLimit) addEntry(out, current);
    return out;
}

const char* sinkFeatureName(SinkFeature feature) {
    switch (feature) {
        case SinkFeature::hls:
            return "hls";
        case SinkFeature::dash:
            return "dash";
        case SinkFeature::mpegts:
            return "mpegts";
        case SinkFeature::mp4:
            return "mp4";
        case SinkFeature::mkv:
            return "mkv";
        case SinkFeature::h264:
            return "h264";
        case SinkFeature::hevc:
            return "hevc";
        case SinkFeature::aac:
            return "aac";
        case SinkFeature::ac3:
            return "ac3";
        case SinkFeature::mp3:
            return "mp3";
    }
    return "?";
}

const char* supportName(Support support) {
    switch (support) {
        case Support::yes:
            return "yes";
        case Support::no:
            return "no";
        case Support::unknown:
            break;
    }
    return "unknown";
}

bool isUnknownSink(const std::vector<ProtocolEntry>& entries) {
    bool anyHttp = false;
    for (const ProtocolEntry& entry : entries) {
        if (!isHttp(entry)) continue;
        anyHttp = true;
        // One open http-get entry makes the whole Sink unknown, even beside exact types.
        if (isWildcardType(entry)) return true;
    }
    // An empty list, or one with other protocols alone, is unknown as well.
    return !anyHttp;
}

// Points into entries, so the result must not be used once that vector changes or ends. The first
// match wins; a codec has no container types and gives nullptr.
const ProtocolEntry* entryFor(const std::vector<ProtocolEntry>& entries, SinkFeature container) {
    for (const ProtocolEntry& entry : entries)
        if (isHttp(entry) && listed(containerTypes(container), lowered(entry.mimeType))) return &entry;
    return nullptr;
}

Support sinkSupports(const std::vector<ProtocolEntry>& entries, SinkFeature feature) {
    if (isUnknownSink(entries)) return Support::unknown;
    if (isContainer(feature)) return entryFor(entries, feature) ? Support::yes : Support::no;
    const CodecNames names = codecNames(feature);
    bool openVideo = false;
    for (const ProtocolEntry& entry : entries) {
        if (!isHttp(entry)) continue;
        const std::string type = lowered(entry.mimeType);
        if (listed(names.types, type)) return Support::yes;
        const std::string profile = uppered(entry.profile);
        for (const std::string_view word : names.profileWords)
            if (profile.find(word) != std::string::npos) return Support::yes;
        // A video entry without a profile leaves its codecs open. With http-get:*:video/mp4:*
        // alone, mp4 is yes but h264 is unknown; if the entry named the profile AVC_MP4_BL, h264
        // would be yes and hevc no.
        if (profile.empty() && type.rfind("video/", 0) == 0) openVideo = true;
    }
    return openVideo ? Support::unknown : Support::no;
}

// Asks sinkSupports afresh for each feature, so an unknown Sink gives unknown throughout.
std::string sinkSummary(const std::vector<ProtocolEntry>& entries) {
    std::string out;
    for (const SinkFeature feature : kSinkFeatures) {
        if (!out.empty()) out += ' ';
        out += sinkFeatureName(feature);
        out += '=';
        out += supportName(sinkSupports(entries, feature));
    }
    return out;
}

}  // namespace mivuno::upnp
