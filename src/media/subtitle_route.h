// How a subtitle reaches the television: served beside the video as SubRip (DLNA renderers), sent as a WebVTT
// text track of the LOAD (Cast receivers), or burned into the picture by the bridge's video transcode. Only
// the decision, pure: no I/O.
#pragma once

#include "media/probe.h"

#include <string_view>

namespace mivuno::media {

// The subtitle to show.
enum class SubtitleSource {
    none,          // none was chosen, or "off"
    textTrack,     // a track of the source drawn as text (SubRip, ASS/SSA, mov_text, WebVTT)
    pictureTrack,  // a track of the source drawn as pictures (PGS, DVB, VobSub)
    unknownTrack,  // a track whose form the library does not tell (DVB teletext): nothing can show it
    externalFile,  // a .srt, .vtt or .ass file beside the video or named by the user (all text)
};
SubtitleSource subtitleSourceOf(const Track& track);  // a subtitle track by its form

// The kind of device the video goes to.
enum class Receiver { upnpRenderer, castReceiver, flingReceiver };

// What a UPnP renderer's Sink says of subtitles, filled by the caller from the Sink's entries.
struct SinkSubtitles {
    bool unknown = true;             // the Sink says nothing of what the renderer plays (upnp::isUnknownSink)
    bool listsSubtitleType = false;  // some http-get entry's MIME type is one isSubtitleType names
};

// A MIME type of a subtitle file as Sinks list them: text/srt, application/x-subrip, text/vtt, and SAMI as
// smi/caption, text/smi or any other type or subtype "smi"; letter case ignored.
bool isSubtitleType(std::string_view mimeType);

enum class SubtitleRoute {
    none,        // no subtitle reaches the television
    besideSrt,   // served beside the video as SubRip, announced with it (CaptionInfo.sec, the DIDL)
    castWebVtt,  // served as WebVTT, a text track of the Cast receiver's LOAD
    burnIn,      // drawn into the picture by the bridge's video transcode
};
const char* subtitleRouteName(SubtitleRoute route);  // "none", "srt beside", "webvtt track", "burn in"

// The route: a picture track is always burned in, and so is any subtitle with burn (the user's --burn). A
// text one (a text track or an external file) goes beside the video as SubRip to a UPnP renderer whose Sink
// lists a subtitle type or says nothing (it may still read CaptionInfo.sec), as a WebVTT text track to a Cast
// receiver, and is burned in for a renderer whose Sink lists no subtitle type and for a Fling receiver (its
// push carries no subtitle). None for none and for a track of unknown form, whatever burn says.
SubtitleRoute routeSubtitle(SubtitleSource source, Receiver receiver, const SinkSubtitles& sink, bool burn);

}  // namespace mivuno::media
