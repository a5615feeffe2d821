/*
 * Sorts a track by its form into a source, then picks the route from that source, the receiver,
 * the Sink's facts and the burn flag. No state is kept between calls.
 */
#include "media/subtitle_route.h"

#include "http/header_text.h"

#include <initializer_list>

namespace mivuno::media {

// Track::kind is not looked at: an audio track left at the default form comes out as unknownTrack
// and so gets no route.
SubtitleSource subtitleSourceOf(const Track& track) {
    switch (track.form) {
        case SubtitleForm::text:
            return SubtitleSource::textTrack;
        case SubtitleForm::picture:
            return SubtitleSource::pictureTrack;
        case SubtitleForm::unknown:
            break;
    }
    return SubtitleSource::unknownTrack;
}

bool isSubtitleType(std::string_view mimeType) {
    for (std::string_view named : {"text/srt", "application/x-subrip", "text/vtt"})
        if (http::equalsIgnoringCase(mimeType, named)) return true;
    // Either half may name SAMI: "smi/caption" matches before the slash, "text/smi" after it,
    // while a bare "smi" is refused.
    const std::size_t slash = mimeType.find('/');
    if (slash == std::string_view::npos) return false;
    return http::equalsIgnoringCase(mimeType.substr(0, slash), "smi") ||
           http::equalsIgnoringCase(mimeType.substr(slash + 1), "smi");
}

const char* subtitleRouteName(SubtitleRoute route) {
    switch (route) {
        case SubtitleRoute::besideSrt:
            return "srt beside";
        case SubtitleRoute::castWebVtt:
            return "webvtt track";
        case SubtitleRoute::burnIn:
            return "burn in";
        case SubtitleRoute::none:
            break;
    }
    return "none";
}

SubtitleRoute routeSubtitle(SubtitleSource source, Receiver receiver, const SinkSubtitles& sink, bool burn) {
    // This test has to precede the burn test, or burn would send a missing or undrawable subtitle
    // to the transcode.
    if (source == SubtitleSource::none || source == SubtitleSource::unknownTrack) return SubtitleRoute::none;
    if (burn || source == SubtitleSource::pictureTrack) return SubtitleRoute::burnIn;
    switch (receiver) {
        case Receiver::upnpRenderer:
            // A default SinkSubtitles has unknown set, so an unfilled one gives besideSrt; burnIn
            // needs both flags false.
            return sink.unknown || sink.listsSubtitleType ? SubtitleRoute::besideSrt : SubtitleRoute::burnIn;
        case Receiver::castReceiver:
            return SubtitleRoute::castWebVtt;
        case Receiver::flingReceiver:
            break;
    }
    return SubtitleRoute::burnIn;
}

}  // namespace mivuno::media
