// The bridge's decision: from what the source is, what the renderer plays and the user's choice, the path the
// television gets the video by. Pure: no I/O.
#pragma once

#include "media/probe.h"

#include <string>
#include <vector>

namespace mivuno::media {

// What the renderer lists (from its Sink): each yes, no or unknown; all unknown for an unknown Sink.
enum class Plays { yes, no, unknown };
struct RendererPlays {
    Plays hls = Plays::unknown;
    Plays dash = Plays::unknown;
    Plays mpegts = Plays::unknown;
    Plays mp4 = Plays::unknown;
    Plays mkv = Plays::unknown;
    Plays h264 = Plays::unknown;
    Plays hevc = Plays::unknown;
    Plays aac = Plays::unknown;
    Plays ac3 = Plays::unknown;
    Plays mp3 = Plays::unknown;
};

// The kind of device the video goes to. A UPnP renderer's Sink is read as its RendererPlays says. A Cast
// receiver names no Sink: it plays H.264, VP8 and VP9, AAC, MP3, Opus and Vorbis, in MP4, WebM, MP3, HLS
// (MPEG-TS within it) and DASH; HEVC, AC3 and E-AC3 and Matroska only where its RendererPlays says yes (the
// device said so); a bare MPEG-TS never.
enum class Target { upnpRenderer, castReceiver };

enum class Choice { automatic, direct, relay };
// "auto", "direct", "relay"; false for anything else.
bool parseChoice(const std::string& text, Choice& out);

enum class Path {
    direct,          // the source's own address, or the served file
    relay,           // an address fetched by us and served as one MPEG-TS, every stream copied
    remux,           // a file whose container the renderer lacks, served as MPEG-TS, streams copied
    audioTranscode,  // video copied, audio made AAC stereo
    videoTranscode,  // video made H.264 High (level <= 4.1); audio copied or made AAC
};
const char* pathName(Path path);  // "direct", "relay", "remux", "audio transcode", "video transcode"

struct Decision {
    Path path = Path::direct;
    bool transcodeVideo = false;
    bool transcodeAudio = false;
    bool bridged() const { return path != Path::direct; }
    bool transcoded() const { return transcodeVideo || transcodeAudio; }
};

// Auto: a stream whose codec the renderer does not play is transcoded (H.264, AAC and MP3 are assumed unless
// the Sink says no; HEVC, AC3 and E-AC3 need its yes; DTS, TrueHD, Opus and FLAC are always made AAC; a codec
// a Sink cannot name is left to a renderer that lists its container, and otherwise transcoded unless MPEG-TS
// carries it); a container it does not list (with an unknown Sink: HLS, DASH,
// Matroska, WebM, AVI, FLV, anything but MP4, MPEG-TS and MP3), or an address that needs its own headers, is
// relayed (an address) or remuxed (a file). Direct and relay as the user chose them: direct sends the source
// as it is, relay copies every stream (a file is remuxed).
// For a Cast receiver a codec is played as the receiver's list above says, and a bridged one only when
// MPEG-TS also carries it (VP8, VP9, Opus and Vorbis are then transcoded).
Decision decide(const ProbeResult& source, const RendererPlays& renderer, Choice choice, bool localFile,
                Target target = Target::upnpRenderer);

// The bridge for a source whose direct push the device refused: every stream copied, as the bridge's
// MPEG-TS carries and the device plays it, the others transcoded (for a Cast receiver, VP8, VP9, Opus and
// Vorbis too); a file is remuxed, an address relayed.
Decision decideBridged(const ProbeResult& source, const RendererPlays& renderer, bool localFile,
                       Target target = Target::upnpRenderer);

// What the path does to the streams, as the user reads it: "via relay: video h264 copied, audio aac copied",
// "via transcode: video hevc→h264, audio ac3→aac", "via direct".
std::string describePath(const Decision& decision, const ProbeResult& source);

// The tallest picture a renderer plays, from the DLNA.ORG_PN profiles of the video entries of its Sink (an
// entry without a profile as ""): each profile's size token (QCIF 144, CIF 288, SD 576, HD 1080, UHD 2160
// lines) gives its height, the tallest of all counts; a profile without a size token, an entry without a
// profile or no video entry at all says nothing of the size, and 1080 lines are taken then.
inline constexpr int kUnknownPictureHeight = 1080;
int pictureHeightLimit(const std::vector<std::string>& videoProfiles);

}  // namespace mivuno::media
