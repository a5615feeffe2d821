// Which audio and which subtitle track of a source play: from the tracks the probe found and what the user
// asked of each kind (a number, a language, off, or nothing). Pure: no I/O.
#pragma once

#include "media/probe.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::media {

// What the user asked of one kind of track.
struct TrackRequest {
    enum class Way { automatic, number, language, off };
    Way way = Way::automatic;
    int number = 0;        // number: the track's number among its kind, from 1
    std::string language;  // language: the code as given ("zh", "chi", "zh-Hans")
};

// The user's words for one kind: empty is automatic; "off" is off (subtitles only); decimal digits are a
// number (1 or more, as an int holds it); a language code is 2 or 3 ASCII letters, optionally followed by
// subtags of 1 to 8 letters or digits each after a '-' ("zh", "chi", "zh-Hans"), letter case ignored. nullopt
// for anything else ("0", "english", "off" for audio).
std::optional<TrackRequest> parseTrackRequest(std::string_view text, StreamKind kind);

// Whether a track's language tag is the language of a code: the ISO 639-1 code and both ISO 639-2 codes of a
// language we know are one ("zh", "chi", "zho"), only the first subtag counts ("zh-Hans" and "zh_CN" are
// "zh"), letter case is ignored. An empty tag is no language.
bool sameLanguage(std::string_view tag, std::string_view code);

// The user's languages, in order, where nothing is asked: Chinese, then English.
inline constexpr std::string_view kUserLanguages[] = {"zh", "en"};

enum class TrackError {
    none,
    noSuchNumber,    // no track of the kind has the number asked for
    noSuchLanguage,  // no track of the kind is in the language asked for
};

struct TrackPick {
    std::optional<Track> track;  // none: off, no track of the kind, or an error
    TrackError error = TrackError::none;
};

// One kind's pick among the tracks. Automatic: among the tracks marked default (all of them when none is;
// Matroska marks a track default unless told otherwise, so several may be), the first in the first of the
// user's languages that one is in, else the first of them; nothing when the source has no track of the
// kind. Number: that track. Language: among the tracks in that language, the first marked default, else the
// first. Off: nothing.
TrackPick chooseTrack(const std::vector<Track>& tracks, StreamKind kind, const TrackRequest& request);

struct TrackChoice {
    TrackPick audio;
    TrackPick subtitle;
    bool ok() const { return audio.error == TrackError::none && subtitle.error == TrackError::none; }
};
TrackChoice chooseTracks(const std::vector<Track>& tracks, const TrackRequest& audio,
                         const TrackRequest& subtitle);

}  // namespace mivuno::media
