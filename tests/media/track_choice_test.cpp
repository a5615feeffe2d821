// The choice of tracks by table: the user's words read as a request, language codes of one language told
// apart from others, and the pick among a film's tracks (default mark, the user's languages, number,
// language, off) with its errors.
#include "media/track_choice.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace media = mivuno::media;
using media::StreamKind;
using media::TrackError;
using media::TrackRequest;
using Way = media::TrackRequest::Way;

namespace {

// Builds a track with just the fields these tests need. The codec follows from the kind, and an
// empty language stands for an untagged track. Numbers are passed by hand and count within one
// kind, so audio 1 and subtitle 1 can stand in the same list.
media::Track track(StreamKind kind, int number, const char* language, bool isDefault = false) {
    media::Track t;
    t.kind = kind;
    t.number = number;
    t.language = language;
    t.isDefault = isDefault;
    t.codec = kind == StreamKind::audio ? "aac" : "subrip";
    return t;
}

media::Track audio(int number, const char* language, bool isDefault = false) {
    return track(StreamKind::audio, number, language, isDefault);
}

media::Track subtitle(int number, const char* language, bool isDefault = false) {
    return track(StreamKind::subtitle, number, language, isDefault);
}

// English audio marked default and Chinese audio; English, Chinese and an untagged subtitle, none default.
const std::vector<media::Track> kFilm = {audio(1, "eng", true), audio(2, "chi"), subtitle(1, "eng"),
                                         subtitle(2, "chi"), subtitle(3, "")};
// As Matroska marks tracks unless told otherwise: every one default.
const std::vector<media::Track> kAllDefault = {audio(1, "eng", true), audio(2, "zho", true),
                                               audio(3, "jpn", true)};
// The English track is neither first nor tagged plainly "en", so picking number 2 proves a match
// by language and not by position.
const std::vector<media::Track> kNoDefault = {audio(1, "jpn"), audio(2, "en-US"), audio(3, "fre")};
// Holds neither Chinese nor English, which leaves the automatic choice only its last resort, the
// first track of the kind.
const std::vector<media::Track> kForeign = {audio(1, "jpn"), audio(2, "kor"), subtitle(1, "kor")};
// Both tracks answer to "chi" though their tags differ, and the default mark sits on the second,
// so taking the first match would give the wrong number.
const std::vector<media::Track> kTwoChinese = {subtitle(1, "chi"), subtitle(2, "zh-Hans", true)};
const std::vector<media::Track> kNothing = {};

}  // namespace

// A word must fit one form as a whole. Empty means automatic; "off" is for subtitles only; digits
// give a number from 1 up, so "007" is 7, while "0" and a value too large for an int are refused.
// A language is two or three letters, optionally followed by a hyphen and a subtag: "zh-Hans"
// passes, but "zh-", "zh_CN" and the ten-letter subtag do not.
TEST(TrackChoice, UsersWordsAsARequest) {
    const struct {
        const char* text;
        StreamKind kind;
        std::optional<Way> way;  // nullopt: not a request
        int number;
        const char* language;
    } cases[] = {
        {"", StreamKind::audio, Way::automatic, 0, ""},
        {"", StreamKind::subtitle, Way::automatic, 0, ""},
        {"off", StreamKind::subtitle, Way::off, 0, ""},
        {"off", StreamKind::audio, std::nullopt, 0, ""},
        {"1", StreamKind::audio, Way::number, 1, ""},
        {"12", StreamKind::subtitle, Way::number, 12, ""},
        {"007", StreamKind::audio, Way::number, 7, ""},
        {"0", StreamKind::audio, std::nullopt, 0, ""},
        {"99999999999", StreamKind::audio, std::nullopt, 0, ""},
        {"-1", StreamKind::audio, std::nullopt, 0, ""},
        {"zh", StreamKind::audio, Way::language, 0, "zh"},
        {"chi", StreamKind::subtitle, Way::language, 0, "chi"},
        {"ENG", StreamKind::audio, Way::language, 0, "ENG"},
        {"zh-Hans", StreamKind::subtitle, Way::language, 0, "zh-Hans"},
        {"pt-BR", StreamKind::audio, Way::language, 0, "pt-BR"},
        {"english", StreamKind::audio, std::nullopt, 0, ""},
        {"e", StreamKind::audio, std::nullopt, 0, ""},
        {"zh-", StreamKind::audio, std::nullopt, 0, ""},
        {"zh-toolongtag", StreamKind::audio, std::nullopt, 0, ""},
        {"z1", StreamKind::audio, std::nullopt, 0, ""},
        {" zh", StreamKind::audio, std::nullopt, 0, ""},
        {"zh_CN", StreamKind::audio, std::nullopt, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        const std::optional<TrackRequest> request = media::parseTrackRequest(c.text, c.kind);
        ASSERT_EQ(request.has_value(), c.way.has_value());
        // A refused word has no request to look into, and reading one from an empty optional would
        // be undefined. The check above has already made sure that the refusal was expected.
        if (!request) continue;
        EXPECT_EQ(static_cast<int>(request->way), static_cast<int>(*c.way));
        EXPECT_EQ(request->number, c.number);
        // The language is kept as typed, "ENG" included; letter case is dealt with when languages
        // are compared, not when the request is read.
        EXPECT_EQ(request->language, c.language);
    }
}

// Only the part before a hyphen or underscore counts, in any letter case, and two- and
// three-letter codes of one language are equal: "zh_CN" and "chi" both mean Chinese. Codes without
// such a pair are compared as they are, so "xx" equals "XX" but not "xxa". An empty tag matches
// nothing, not even another empty one, which keeps untagged tracks out of a pick by language.
TEST(TrackChoice, LanguageCodesOfOneLanguage) {
    const struct {
        const char* tag;
        const char* code;
        bool same;
    } cases[] = {
        {"chi", "zh", true},  {"zho", "chi", true},   {"ZH-Hans", "zh", true}, {"zh_CN", "chi", true},
        {"eng", "en", true},  {"en-GB", "eng", true}, {"fre", "fra", true},    {"ger", "de", true},
        {"xx", "XX", true},   {"und", "zh", false},   {"eng", "zh", false},    {"yue", "zh", false},
        {"xxa", "xx", false}, {"", "", false},        {"", "zh", false},       {"zh", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " / " + c.code);
        EXPECT_EQ(media::sameLanguage(c.tag, c.code), c.same);
    }
}

// With an empty request, a default mark wins only if it singles a track out: in kFilm audio 1 is
// taken over the Chinese one, but in kAllDefault the mark says nothing and Chinese number 2 is
// taken. After that come Chinese, English and the first track. Finding nothing is an error only
// when a number or language was asked for.
TEST(TrackChoice, PickAmongAFilmsTracks) {
    const struct {
        const char* name;
        const std::vector<media::Track>& tracks;
        StreamKind kind;
        // Goes through parseTrackRequest first, so a row tests the path from the user's words to
        // the track, and a word the parser refuses would stop the test before any pick.
        const char* request;
        int number;  // of the track picked; 0: none
        TrackError error;
    } cases[] = {
        {"the default audio over the user's language", kFilm, StreamKind::audio, "", 1, TrackError::none},
        {"no default subtitle: Chinese first", kFilm, StreamKind::subtitle, "", 2, TrackError::none},
        {"every track default: Chinese first", kAllDefault, StreamKind::audio, "", 2, TrackError::none},
        {"no default, no Chinese: English", kNoDefault, StreamKind::audio, "", 2, TrackError::none},
        {"none in the user's languages: the first", kForeign, StreamKind::audio, "", 1, TrackError::none},
        {"the only subtitle", kForeign, StreamKind::subtitle, "", 1, TrackError::none},
        {"no track of the kind", kNothing, StreamKind::audio, "", 0, TrackError::none},
        {"no subtitle at all", kAllDefault, StreamKind::subtitle, "", 0, TrackError::none},
        {"number", kFilm, StreamKind::audio, "2", 2, TrackError::none},
        {"number of an untagged subtitle", kFilm, StreamKind::subtitle, "3", 3, TrackError::none},
        {"number past the audio tracks", kFilm, StreamKind::audio, "3", 0, TrackError::noSuchNumber},
        {"number past the subtitles", kFilm, StreamKind::subtitle, "4", 0, TrackError::noSuchNumber},
        {"number with no track", kNothing, StreamKind::subtitle, "1", 0, TrackError::noSuchNumber},
        {"zh is chi", kFilm, StreamKind::audio, "zh", 2, TrackError::none},
        {"zho is chi", kFilm, StreamKind::audio, "zho", 2, TrackError::none},
        {"letter case", kFilm, StreamKind::subtitle, "ENG", 1, TrackError::none},
        {"a tag with subtags", kNoDefault, StreamKind::audio, "en", 2, TrackError::none},
        {"fr is fre", kNoDefault, StreamKind::audio, "fr", 3, TrackError::none},
        {"the default one of a language", kTwoChinese, StreamKind::subtitle, "chi", 2, TrackError::none},
        {"no track in the language", kFilm, StreamKind::audio, "fr", 0, TrackError::noSuchLanguage},
        {"no subtitle in the language", kFilm, StreamKind::subtitle, "jpn", 0, TrackError::noSuchLanguage},
        {"language with no track", kNothing, StreamKind::audio, "en", 0, TrackError::noSuchLanguage},
        {"off", kFilm, StreamKind::subtitle, "off", 0, TrackError::none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<TrackRequest> request = media::parseTrackRequest(c.request, c.kind);
        ASSERT_TRUE(request);
        const media::TrackPick pick = media::chooseTrack(c.tracks, c.kind, *request);
        EXPECT_EQ(static_cast<int>(pick.error), static_cast<int>(c.error));
        // Tracks here are numbered from 1, so 0 can stand for no track. It is expected for "off"
        // and for errors alike; the error compared above tells them apart.
        EXPECT_EQ(pick.track ? pick.track->number : 0, c.number);
        if (pick.track) {
            // The number alone could hide a mix-up: kFilm has both an audio 2 and a subtitle 2.
            EXPECT_EQ(media::streamKindName(pick.track->kind), std::string(media::streamKindName(c.kind)));
        }
    }
}

TEST(TrackChoice, BothKindsAtOnce) {
    // Requests are built directly here, in the order way, number, language, audio before subtitle.
    // "chi" picks audio 2, and a subtitle turned off is no error, so ok() holds although one track
    // is missing.
    const media::TrackChoice chosen =
        media::chooseTracks(kFilm, {Way::language, 0, "chi"}, {Way::off, 0, ""});
    EXPECT_TRUE(chosen.ok());
    ASSERT_TRUE(chosen.audio.track);
    EXPECT_EQ(chosen.audio.track->number, 2);
    EXPECT_FALSE(chosen.subtitle.track);

    // An empty request is automatic and takes the default audio 1. Subtitle 9 does not exist,
    // since kFilm has three, which makes ok() false but leaves the audio pick in place: each kind
    // is chosen on its own, so a caller must look at ok() and not just at whether a track is
    // there.
    const media::TrackChoice wrong = media::chooseTracks(kFilm, {}, {Way::number, 9, ""});
    EXPECT_FALSE(wrong.ok());
    ASSERT_TRUE(wrong.audio.track);
    EXPECT_EQ(wrong.audio.track->number, 1);
    EXPECT_EQ(static_cast<int>(wrong.subtitle.error), static_cast<int>(TrackError::noSuchNumber));
}
