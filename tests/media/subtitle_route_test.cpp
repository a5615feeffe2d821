// The route of a subtitle by table: text and picture tracks and external files against UPnP renderers (a Sink
// that says nothing, one that lists a subtitle type, one that lists none), Cast and Fling receivers, and the
// user's --burn; the MIME types that name a subtitle; a track's form as a source.
#include "media/subtitle_route.h"

#include <gtest/gtest.h>

#include <string>

namespace media = mivuno::media;
using media::Receiver;
using media::SubtitleRoute;
using media::SubtitleSource;

namespace {

// Both flags are given by position, so swapping the two members of SinkSubtitles would still
// compile and turn the unknown Sink into the listing one. For a text track or a file on a UPnP
// renderer, either flag being set leads to besideSrt; with both false the subtitle is burnt in.
constexpr media::SinkSubtitles kUnknownSink{true, false};
constexpr media::SinkSubtitles kListingSink{false, true};
constexpr media::SinkSubtitles kSilentSink{false, false};

}  // namespace

// The rows fix an order of precedence. A source of none or of unknown form gives no route, even
// with --burn. Next, --burn or a picture track gives burnIn on every receiver tried. Only then
// does the receiver matter: Cast takes WebVTT, Fling gets burnIn, and a UPnP renderer is decided
// by its Sink.
TEST(SubtitleRoute, TableOfSourcesDevicesAndBurn) {
    const struct {
        const char* name;
        SubtitleSource source;
        Receiver receiver;
        // Set for Cast and Fling rows too, with differing values, to show that it has no say
        // there: a file for Fling is burnt in even with kListingSink, and Cast gets WebVTT even
        // with kSilentSink.
        media::SinkSubtitles sink;
        bool burn;
        SubtitleRoute route;
    } cases[] = {
        {"text track, unknown Sink", SubtitleSource::textTrack, Receiver::upnpRenderer, kUnknownSink, false,
         SubtitleRoute::besideSrt},
        {"text track, Sink lists one", SubtitleSource::textTrack, Receiver::upnpRenderer, kListingSink, false,
         SubtitleRoute::besideSrt},
        {"text track, Sink lists none", SubtitleSource::textTrack, Receiver::upnpRenderer, kSilentSink, false,
         SubtitleRoute::burnIn},
        {"text track, renderer, --burn", SubtitleSource::textTrack, Receiver::upnpRenderer, kListingSink,
         true, SubtitleRoute::burnIn},
        {"file, Sink lists one", SubtitleSource::externalFile, Receiver::upnpRenderer, kListingSink, false,
         SubtitleRoute::besideSrt},
        {"file, Sink lists none", SubtitleSource::externalFile, Receiver::upnpRenderer, kSilentSink, false,
         SubtitleRoute::burnIn},
        {"text track, Cast", SubtitleSource::textTrack, Receiver::castReceiver, kSilentSink, false,
         SubtitleRoute::castWebVtt},
        {"file, Cast", SubtitleSource::externalFile, Receiver::castReceiver, kUnknownSink, false,
         SubtitleRoute::castWebVtt},
        {"text track, Cast, --burn", SubtitleSource::textTrack, Receiver::castReceiver, kUnknownSink, true,
         SubtitleRoute::burnIn},
        {"text track, Fling", SubtitleSource::textTrack, Receiver::flingReceiver, kUnknownSink, false,
         SubtitleRoute::burnIn},
        {"file, Fling", SubtitleSource::externalFile, Receiver::flingReceiver, kListingSink, false,
         SubtitleRoute::burnIn},
        {"picture, Sink lists one", SubtitleSource::pictureTrack, Receiver::upnpRenderer, kListingSink, false,
         SubtitleRoute::burnIn},
        {"picture, unknown Sink", SubtitleSource::pictureTrack, Receiver::upnpRenderer, kUnknownSink, false,
         SubtitleRoute::burnIn},
        {"picture, Cast", SubtitleSource::pictureTrack, Receiver::castReceiver, kUnknownSink, false,
         SubtitleRoute::burnIn},
        {"picture, Fling", SubtitleSource::pictureTrack, Receiver::flingReceiver, kUnknownSink, false,
         SubtitleRoute::burnIn},
        {"none", SubtitleSource::none, Receiver::upnpRenderer, kListingSink, false, SubtitleRoute::none},
        {"none, --burn", SubtitleSource::none, Receiver::castReceiver, kUnknownSink, true,
         SubtitleRoute::none},
        {"unknown form", SubtitleSource::unknownTrack, Receiver::upnpRenderer, kListingSink, false,
         SubtitleRoute::none},
        {"unknown form, --burn", SubtitleSource::unknownTrack, Receiver::flingReceiver, kUnknownSink, true,
         SubtitleRoute::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Routes are compared by name so that a failing row prints words instead of a bare number.
        // The std::string on one side makes the comparison one of characters, not of pointers.
        EXPECT_EQ(media::subtitleRouteName(media::routeSubtitle(c.source, c.receiver, c.sink, c.burn)),
                  std::string(media::subtitleRouteName(c.route)));
    }
}

// The whole type has to match, whatever its letter case. The false rows rule out shortcuts: a
// prefix test would accept "text/srtx", and a search for "smi" would accept "video/x-smil",
// "application/smil" and the bare "smi". An empty type is simply no subtitle.
TEST(SubtitleRoute, MimeTypesThatNameASubtitle) {
    const struct {
        const char* mimeType;
        bool subtitle;
    } cases[] = {
        {"text/srt", true},
        {"TEXT/SRT", true},
        {"application/x-subrip", true},
        {"text/vtt", true},
        {"smi/caption", true},
        {"text/smi", true},
        {"video/mp4", false},
        {"text/plain", false},
        {"text/srtx", false},
        {"smi", false},
        {"", false},
        {"video/x-smil", false},
        {"application/smil", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mimeType);
        EXPECT_EQ(media::isSubtitleType(c.mimeType), c.subtitle);
    }
}

TEST(SubtitleRoute, TrackFormAsSource) {
    const struct {
        media::SubtitleForm form;
        SubtitleSource source;
    } cases[] = {
        {media::SubtitleForm::text, SubtitleSource::textTrack},
        {media::SubtitleForm::picture, SubtitleSource::pictureTrack},
        {media::SubtitleForm::unknown, SubtitleSource::unknownTrack},
    };
    for (const auto& c : cases) {
        // Only kind and form are set, the rest stays as a new Track has it, so the source must
        // follow from the form without a language, number or codec.
        media::Track track;
        track.kind = media::StreamKind::subtitle;
        track.form = c.form;
        // An unknown form stays unknown here and is not taken for text; routeSubtitle then gives
        // it no route at all.
        EXPECT_EQ(static_cast<int>(media::subtitleSourceOf(track)), static_cast<int>(c.source));
    }
}
