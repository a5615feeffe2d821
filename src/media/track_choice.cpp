/*
 * Decides which audio and which subtitle track play. parseTrackRequest turns the user's words into
 * a TrackRequest, or nullopt where they fit no form; chooseTracks then runs chooseTrack once per
 * kind, which narrows the tracks to that kind and picks by the request's way. Languages are
 * compared through languageKey, so that a file's "chi" meets a user's "zh". The helpers pass
 * pointers into the caller's vector, and picked copies the chosen Track, so the result outlives
 * that vector.
 */
#include "media/track_choice.h"

#include "http/header_text.h"

#include <algorithm>
#include <charconv>
#include <initializer_list>

namespace mivuno::media {

namespace {

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A language code: 2 or 3 letters, then subtags of 1 to 8 letters or digits, each after a '-'.
bool isLanguageCode(std::string_view text) {
    // find gives npos when there is no '-'; min turns that into the whole length, so a bare "zh"
    // is all primary.
    const std::size_t primary = std::min(text.find('-'), text.size());
    if (primary < 2 || primary > 3) return false;
    if (!std::all_of(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(primary), isLetter))
        return false;
    std::size_t at = primary;
    while (at < text.size()) {
        const std::size_t start = at + 1;  // past the '-'
        const std::size_t end = std::min(text.find('-', start), text.size());
        // A trailing or doubled '-' leaves an empty subtag: for "zh-", start and end are both 3,
        // and the length 0 is refused.
        if (end - start < 1 || end - start > 8) return false;
        for (std::size_t i = start; i < end; ++i)
            if (!isLetter(text[i]) && !isDigit(text[i])) return false;
        at = end;
    }
    return true;
}

// The codes of one language: ISO 639-1, then ISO 639-2/B and /T (the same for most).
struct LanguageCodes {
    std::string_view alpha2;
    std::string_view bibliographic;
    std::string_view terminology;
};
constexpr LanguageCodes kLanguages[] = {
    {"zh", "chi", "zho"}, {"en", "eng", "eng"}, {"ja", "jpn", "jpn"}, {"ko", "kor", "kor"},
    {"fr", "fre", "fra"}, {"de", "ger", "deu"}, {"es", "spa", "spa"}, {"it", "ita", "ita"},
    {"pt", "por", "por"}, {"ru", "rus", "rus"}, {"ar", "ara", "ara"}, {"hi", "hin", "hin"},
    {"th", "tha", "tha"}, {"vi", "vie", "vie"}, {"nl", "dut", "nld"}, {"sv", "swe", "swe"},
    {"no", "nor", "nor"}, {"da", "dan", "dan"}, {"fi", "fin", "fin"}, {"pl", "pol", "pol"},
    {"tr", "tur", "tur"}, {"el", "gre", "ell"}, {"he", "heb", "heb"}, {"id", "ind", "ind"},
    {"ms", "may", "msa"}, {"cs", "cze", "ces"}, {"hu", "hun", "hun"}, {"ro", "rum", "ron"},
    {"uk", "ukr", "ukr"}, {"fa", "per", "fas"},
};

// The first subtag, as its ISO 639-1 code when it is one of a language we know.
std::string_view languageKey(std::string_view tag) {
    const std::string_view primary = tag.substr(0, std::min({tag.find('-'), tag.find('_'), tag.size()}));
    for (const LanguageCodes& codes : kLanguages)
        for (std::string_view code : {codes.alpha2, codes.bibliographic, codes.terminology})
            if (http::equalsIgnoringCase(primary, code)) return codes.alpha2;
    // An unknown language stands for itself: "swa" still matches "SWA-KE", but not its two-letter
    // form "sw". The view points into tag, so it lives no longer than tag's text.
    return primary;
}

std::vector<const Track*> tracksOfKind(const std::vector<Track>& tracks, StreamKind kind) {
    std::vector<const Track*> out;
    for (const Track& track : tracks)
        if (track.kind == kind) out.push_back(&track);
    return out;
}

TrackPick picked(const Track* track) {
    TrackPick pick;
    if (track) pick.track = *track;
    return pick;
}

TrackPick failed(TrackError error) {
    TrackPick pick;
    pick.error = error;
    return pick;
}

TrackPick automaticPick(const std::vector<const Track*>& ofKind) {
    if (ofKind.empty()) return {};
    std::vector<const Track*> candidates;
    for (const Track* track : ofKind)
        if (track->isDefault) candidates.push_back(track);
    if (candidates.empty()) candidates = ofKind;
    // Languages are the outer loop, so their order outranks the tracks' order: with an English
    // track before a Chinese one, both default, the Chinese one is picked.
    for (std::string_view language : kUserLanguages)
        for (const Track* track : candidates)
            if (sameLanguage(track->language, language)) return picked(track);
    return picked(candidates.front());
}

}  // namespace

std::optional<TrackRequest> parseTrackRequest(std::string_view text, StreamKind kind) {
    TrackRequest request;
    if (text.empty()) return request;
    // Tested before the language form, which "off" would also pass as three letters.
    if (text == "off") {
        if (kind != StreamKind::subtitle) return std::nullopt;
        request.way = TrackRequest::Way::off;
        return request;
    }
    // A sign is no digit, so "-1" falls through to the language check and fails there. "007" is 7;
    // "0" is refused by the range test, and a number too large for an int by from_chars' error.
    if (std::all_of(text.begin(), text.end(), isDigit)) {
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), request.number);
        if (error != std::errc() || end != text.data() + text.size() || request.number < 1)
            return std::nullopt;
        request.way = TrackRequest::Way::number;
        return request;
    }
    if (!isLanguageCode(text)) return std::nullopt;
    request.way = TrackRequest::Way::language;
    request.language = std::string(text);
    return request;
}

bool sameLanguage(std::string_view tag, std::string_view code) {
    // Without this, two empty keys would compare equal and an untagged track would match an empty
    // code.
    if (tag.empty() || code.empty()) return false;
    return http::equalsIgnoringCase(languageKey(tag), languageKey(code));
}

TrackPick chooseTrack(const std::vector<Track>& tracks, StreamKind kind, const TrackRequest& request) {
    const std::vector<const Track*> ofKind = tracksOfKind(tracks, kind);
    switch (request.way) {
        case TrackRequest::Way::automatic:
            return automaticPick(ofKind);
        case TrackRequest::Way::off:
            return {};
        case TrackRequest::Way::number:
            for (const Track* track : ofKind)
                if (track->number == request.number) return picked(track);
            return failed(TrackError::noSuchNumber);
        case TrackRequest::Way::language: {
            // The first match is only remembered while the loop goes on, since a later track in
            // the same language may be marked default and then wins.
            const Track* first = nullptr;
            for (const Track* track : ofKind) {
                if (!sameLanguage(track->language, request.language)) continue;
                if (track->isDefault) return picked(track);
                if (!first) first = track;
            }
            return first ? picked(first) : failed(TrackError::noSuchLanguage);
        }
    }
    // Reached only by a way outside the enumerators, as each case above returns.
    return {};
}

TrackChoice chooseTracks(const std::vector<Track>& tracks, const TrackRequest& audio,
                         const TrackRequest& subtitle) {
    return {chooseTrack(tracks, StreamKind::audio, audio),
            chooseTrack(tracks, StreamKind::subtitle, subtitle)};
}

}  // namespace mivuno::media
