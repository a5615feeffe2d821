/*
 * Scans text in place: apart from percentDecoded, which builds a new string, the text results are
 * views into the caller's buffer and must not outlive it. headerValue and hasToken visit lines and
 * tokens through callbacks that cannot stop the walk early, so a captured variable holds the match
 * while the rest goes by. Malformed numbers and URLs come back as nullopt, not as exceptions.
 */
#include "http/header_text.h"

namespace mivuno::http {
namespace {

char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

std::string percentDecoded(std::string_view text) {
    auto hex = [](char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Decoded bytes are not looked at again: "%2541" gives "%41", not "A". A cut-off "%4" at
        // the end is copied as it is.
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

std::optional<std::string_view> headerValue(std::string_view head, std::string_view name) {
    std::optional<std::string_view> found;
    forEachHeaderLine(head, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        // The first match wins, so a repeated header is ignored. A header with nothing after its
        // colon gives an empty view, not nullopt.
        if (found || colon == std::string_view::npos) return;
        if (equalsIgnoringCase(trimBlanks(line.substr(0, colon)), name))
            found = trimBlanks(line.substr(colon + 1));
    });
    return found;
}

bool hasToken(std::string_view value, std::string_view token) {
    bool found = false;
    forEachToken(value, [&](std::string_view each) { found = found || equalsIgnoringCase(each, token); });
    return found;
}

std::optional<std::uint64_t> parseDecimal(std::string_view text) {
    // Eighteen nines are still below 2^64, so the sum cannot overflow. Leading zeros count as
    // digits.
    if (text.empty() || text.size() > 18) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

std::optional<UrlParts> splitUrl(std::string_view url) {
    const std::size_t schemeEnd = url.find("://");
    if (schemeEnd == std::string_view::npos || url.find('/') < schemeEnd) return std::nullopt;
    UrlParts out;
    out.scheme = url.substr(0, schemeEnd);
    const std::string_view rest = url.substr(schemeEnd + 3);
    const std::size_t slash = rest.find('/');
    out.hostPort = rest.substr(0, slash);
    out.path = slash == std::string_view::npos ? std::string_view("/") : rest.substr(slash);
    return out;
}

}  // namespace mivuno::http
