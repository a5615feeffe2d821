/*
 * Decides from a body's first bytes whether it can be an HLS playlist, then walks the lines once
 * to find its kind and the addresses in it. Tag lines only set state, which the next URI line
 * uses; the first URI line fixes the kind for the rest of the walk. During the walk, lines and
 * attribute values are views into the caller's text, and they are copied into strings when stored
 * in the result.
 */
#include "check/hls_playlist.h"

namespace mivuno::check {

namespace {

constexpr std::string_view kHead = "#EXTM3U";

std::string_view skipMarkAndBlanks(std::string_view s) {
    if (s.substr(0, 3) == "\xEF\xBB\xBF") s.remove_prefix(3);
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r' || s.front() == '\n'))
        s.remove_prefix(1);
    return s;
}

bool startsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::string_view trimLine(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The value of attribute name in a tag's attribute list ("METHOD=AES-128,URI=..."), quotes kept.
std::string_view attribute(std::string_view list, std::string_view name) {
    std::size_t pos = 0;
    while (pos < list.size()) {
        std::size_t eq = list.find('=', pos);
        if (eq == std::string_view::npos) break;
        std::string_view key = trimLine(list.substr(pos, eq - pos));
        std::size_t end = eq + 1;
        bool quoted = false;
        // A comma inside quotes does not end a value: in URI="a,b",IV=1 the first value runs to
        // the second comma. A quote left open takes in the rest of the list.
        while (end < list.size() && (quoted || list[end] != ',')) {
            if (list[end] == '"') quoted = !quoted;
            ++end;
        }
        if (key == name) return list.substr(eq + 1, end - eq - 1);
        pos = end + 1;
    }
    return {};
}

// A quoted attribute value without its quotes; an unquoted one as it stands.
std::string_view unquote(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        return value.substr(1, value.size() - 2);
    return value;
}

}  // namespace

PlaylistHead playlistHead(std::string_view bytes) {
    std::string_view s = bytes;
    // A mark cut short, or nothing but blank space so far, may still become the head.
    if (s.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, s.size()) == s)
        return PlaylistHead::needMore;
    s = skipMarkAndBlanks(s);
    // Too short to hold the whole head, so what is there is compared with as much of it: "#EXT"
    // gives needMore, "#EXU" gives no.
    if (s.size() < kHead.size())
        return kHead.substr(0, s.size()) == s ? PlaylistHead::needMore : PlaylistHead::no;
    return startsWith(s, kHead) ? PlaylistHead::yes : PlaylistHead::no;
}

Playlist parsePlaylist(std::string_view text, bool whole) {
    Playlist p;
    if (!whole) {
        // Half an address must not pass for a whole one: "#EXTM3U\n#EXTINF:4,\nseg1.t" is read
        // only up to the break before seg1.t. Without any line break nothing is left, and the
        // result is notPlaylist.
        std::size_t lastBreak = text.find_last_of("\r\n");
        text = lastBreak == std::string_view::npos ? std::string_view() : text.substr(0, lastBreak + 1);
    }
    text = skipMarkAndBlanks(text);
    if (!startsWith(text, kHead)) return p;
    p.kind = PlaylistKind::media;
    bool variantNext = false;
    bool decided = false;  // the first URI line has been read
    bool encrypted = false;
    std::string_view keyUri, mapUri;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimLine(text.substr(pos, end - pos));
        // A "\r\n" pair counts as two breaks; the empty line between them is skipped below.
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '#') {
            if (startsWith(line, "#EXT-X-STREAM-INF")) {
                variantNext = true;
            } else if (startsWith(line, "#EXTINF")) {
                variantNext = false;
            } else if (!decided && startsWith(line, "#EXT-X-KEY:")) {
                // The last key tag before the first URI wins, and METHOD=NONE clears an earlier
                // key along with its address. Both "#EXT-X-KEY:" and "#EXT-X-MAP:" are 11
                // characters long.
                std::string_view method = attribute(line.substr(11), "METHOD");
                encrypted = !method.empty() && method != "NONE";
                keyUri = encrypted ? unquote(attribute(line.substr(11), "URI")) : std::string_view();
            } else if (!decided && startsWith(line, "#EXT-X-MAP:")) {
                mapUri = unquote(attribute(line.substr(11), "URI"));
            }
            continue;
        }
        if (!decided) {
            decided = true;
            p.kind = variantNext ? PlaylistKind::master : PlaylistKind::media;
            p.firstUri = std::string(line);
            if (p.kind == PlaylistKind::media) {
                p.encrypted = encrypted;
                p.keyUri = std::string(keyUri);
                p.mapUri = std::string(mapUri);
            }
        }
        // The kind no longer changes here: in a master playlist a URI without its own
        // #EXT-X-STREAM-INF is passed over, and in a media playlist each URI overwrites lastUri,
        // so the last one stays.
        if (p.kind == PlaylistKind::master && variantNext) p.variants.emplace_back(line);
        if (p.kind == PlaylistKind::media) p.lastUri = std::string(line);
        variantNext = false;
    }
    // A stream tag with no URI after it, as when the text was cut between the two, still makes a
    // master playlist, with firstUri and variants empty.
    if (!decided && variantNext) p.kind = PlaylistKind::master;
    return p;
}

}  // namespace mivuno::check
