// What a renderer plays, as its ConnectionManager's GetProtocolInfo Sink lists it: the reading of the Sink
// into entries and the summary the bridge decides on. Pure functions, no I/O.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::upnp {

// One protocolInfo "PROTOCOL:NETWORK:CONTENTFORMAT:ADDITIONALINFO" of the Sink.
struct ProtocolEntry {
    std::string protocol;    // "http-get", "rtsp-rtp-udp", ...
    std::string network;     // usually "*"
    std::string mimeType;    // the content format as the renderer spells it ("video/x-mpegurl")
    std::string profile;     // the DLNA.ORG_PN value of the additional info; empty when none
    std::string additional;  // the fourth field whole ("DLNA.ORG_PN=AVC_TS_HD_NA;DLNA.ORG_OP=01;...")
    std::string text;        // the entry as it stood in the Sink
    friend bool operator==(const ProtocolEntry&, const ProtocolEntry&) = default;
};

// The entries of a Sink in its order: entries are separated by commas (a comma escaped as "\," stays in its
// entry), blanks around an entry are dropped, an entry without its four fields is skipped. At most
// kSinkEntryLimit entries are kept.
inline constexpr std::size_t kSinkEntryLimit = 1024;
std::vector<ProtocolEntry> parseSink(std::string_view sink);

// What the summary tells: containers and codecs.
enum class SinkFeature { hls, dash, mpegts, mp4, mkv, h264, hevc, aac, ac3, mp3 };
inline constexpr SinkFeature kSinkFeatures[] = {
    SinkFeature::hls,  SinkFeature::dash, SinkFeature::mpegts, SinkFeature::mp4, SinkFeature::mkv,
    SinkFeature::h264, SinkFeature::hevc, SinkFeature::aac,    SinkFeature::ac3, SinkFeature::mp3};
const char* sinkFeatureName(SinkFeature feature);  // "hls", "dash", ...

enum class Support { yes, no, unknown };
const char* supportName(Support support);  // "yes", "no", "unknown"

// A Sink is unknown when it lists nothing we could fetch over HTTP, or when it accepts anything
// ("http-get:*:*:*", a content format "*" or "*/*"): it then says nothing of what the renderer decodes.
bool isUnknownSink(const std::vector<ProtocolEntry>& entries);

// Whether the renderer lists a feature: a container by its MIME types (any spelling we know of, over
// http-get), a codec by a DLNA.ORG_PN profile or MIME type naming it. A codec that nothing names is unknown
// while some video entry carries no profile (it may hold any codec), else no. Everything is unknown for an
// unknown Sink.
Support sinkSupports(const std::vector<ProtocolEntry>& entries, SinkFeature feature);

// The first http-get entry whose MIME type is one of a container's spellings, or nullptr: its spelling and
// DLNA flags are the ones to push with.
const ProtocolEntry* entryFor(const std::vector<ProtocolEntry>& entries, SinkFeature container);

// "hls=yes dash=no mpegts=yes ..." in the order of kSinkFeatures.
std::string sinkSummary(const std::vector<ProtocolEntry>& entries);

}  // namespace mivuno::upnp
