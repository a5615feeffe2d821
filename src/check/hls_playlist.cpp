/*
 * Tells from the first bytes whether a body is an HLS playlist, then reads one in a single pass
 * over its lines. Tags are gathered in local variables until the first URI line, which fixes the
 * kind and, in a media playlist, takes over the key, map and duration gathered by then. Later
 * lines only add variants to a master playlist or move the last segment of a media one. The
 * helpers cut views out of the caller's text; what the result keeps is copied into its own
 * strings.
 */
#include "check/hls_playlist.h"

#include <algorithm>
#include <cstdlib>
#include <string>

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
        // A comma inside quotes does not end the value: CODECS="avc1,mp4a" stays whole, where a
        // plain split would read mp4a" as the start of the next key.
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

// A whole number of at most 18 digits (no sign, nothing after it); 0 for anything else.
long long wholeNumber(std::string_view s) {
    // Eighteen digits stay below 10^18, so the sum cannot overflow a long long and needs no check
    // in the loop.
    if (s.empty() || s.size() > 18) return 0;
    long long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + (c - '0');
    }
    return n;
}

VariantInfo variantInfo(std::string_view list) {
    VariantInfo info;
    info.bandwidth = wholeNumber(attribute(list, "BANDWIDTH"));
    const std::string_view resolution = attribute(list, "RESOLUTION");
    // "1280x720" splits at index 4 into 1280 and 720. A side that is no whole number reads as 0,
    // and then both sides stay 0.
    const std::size_t x = resolution.find_first_of("xX");
    if (x != std::string_view::npos) {
        const long long w = wholeNumber(resolution.substr(0, x)), h = wholeNumber(resolution.substr(x + 1));
        // A picture past 65535 pixels a side is no resolution a playlist means.
        if (w > 0 && h > 0 && w <= 65535 && h <= 65535) {
            info.width = static_cast<int>(w);
            info.height = static_cast<int>(h);
        }
    }
    info.codecs = std::string(unquote(attribute(list, "CODECS")));
    return info;
}

// The duration of an #EXTINF line ("#EXTINF:6.006,title"); 0 when it is no number above 0.
double extinfSeconds(std::string_view line) {
    // The line must begin with "#EXTINF:", whose 8 characters are skipped here; the caller checks
    // that.
    std::string_view value = line.substr(8);
    // Without a comma find gives npos, so the cut falls at 32 characters. The copy below gives
    // strtod the terminating zero a view lacks.
    value = value.substr(0, std::min(value.find(','), std::size_t{32}));
    const std::string number(value);
    char* end = nullptr;
    const double seconds = std::strtod(number.c_str(), &end);
    // An unmoved end means no number was read. The two bounds also turn away the "inf" and "nan"
    // that strtod accepts.
    return end != number.c_str() && seconds > 0 && seconds < 1e6 ? seconds : 0;
}

}  // namespace

PlaylistHead playlistHead(std::string_view bytes) {
    std::string_view s = bytes;
    // A mark cut short, or nothing but blank space so far, may still become the head.
    if (s.size() < 3 && std::string_view("\xEF\xBB\xBF").substr(0, s.size()) == s)
        return PlaylistHead::needMore;
    s = skipMarkAndBlanks(s);
    // "#EXT" may still grow into the head, "#EXX" cannot. Blank space alone leaves s empty, which
    // counts as a beginning too.
    if (s.size() < kHead.size())
        return kHead.substr(0, s.size()) == s ? PlaylistHead::needMore : PlaylistHead::no;
    return startsWith(s, kHead) ? PlaylistHead::yes : PlaylistHead::no;
}

Playlist parsePlaylist(std::string_view text, bool whole) {
    Playlist p;
    // A URI cut in the middle would pass for a complete address, so the unfinished last line goes.
    // With no line break nothing is left, and the result is notPlaylist.
    if (!whole) {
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
    VariantInfo info;
    double seconds = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = trimLine(text.substr(pos, end - pos));
        // A "\r\n" pair ends the line at '\r' and yields an empty line at '\n', which is skipped.
        pos = end + 1;
        if (line.empty()) continue;
        if (line.front() == '#') {
            if (startsWith(line, "#EXT-X-STREAM-INF")) {
                variantNext = true;
                const std::size_t colon = line.find(':');
                // Replaced even when the tag has no attributes, so that those of an earlier tag
                // without a URI do not pass to this variant.
                info = colon == std::string_view::npos ? VariantInfo{} : variantInfo(line.substr(colon + 1));
            } else if (startsWith(line, "#EXTINF")) {
                variantNext = false;
                if (!decided && startsWith(line, "#EXTINF:")) seconds = extinfSeconds(line);
            } else if (!decided && startsWith(line, "#EXT-X-KEY:")) {
                std::string_view method = attribute(line.substr(11), "METHOD");
                // The last key tag before the first segment counts: METHOD=NONE after an AES-128
                // key clears both the flag and the URI.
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
                p.firstSeconds = seconds;
            }
        }
        // Both vectors grow together, so one index serves both. In a master playlist a URI without
        // its own #EXT-X-STREAM-INF is left out.
        if (p.kind == PlaylistKind::master && variantNext) {
            p.variants.emplace_back(line);
            p.variantInfo.push_back(std::move(info));
            info = {};
        }
        if (p.kind == PlaylistKind::media) p.lastUri = std::string(line);
        variantNext = false;
    }
    // The text ended after a #EXT-X-STREAM-INF and before any URI: the kind is master, with
    // firstUri and variants empty.
    if (!decided && variantNext) p.kind = PlaylistKind::master;
    return p;
}

}  // namespace mivuno::check
