// Header text of HTTP/1.x messages as pure functions: names compared without regard to case, values trimmed,
// comma-separated tokens, decimal numbers, and the parts of an "http://host:port/path" URL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::http {

bool equalsIgnoringCase(std::string_view a, std::string_view b);

// The text with each "%XX" (two hex digits) made the byte it stands for; any other '%' stays.
std::string percentDecoded(std::string_view text);

// Without blanks and tabs at both ends and a CR at the end.
std::string_view trimBlanks(std::string_view text);

// The value of the first header line called name (any case), trimmed. head is a status or request line
// followed by header lines, each ending in CR LF or a bare LF; reading stops at the first empty line. A line
// without a colon is skipped.
std::optional<std::string_view> headerValue(std::string_view head, std::string_view name);

// Calls fn(std::string_view) on each comma-separated token of a header value, trimmed (an empty token too).
template <typename Fn>
void forEachToken(std::string_view value, Fn fn) {
    while (true) {
        const std::size_t comma = value.find(',');
        fn(trimBlanks(value.substr(0, comma)));
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

// True when the comma-separated list value holds token (any case), e.g. "close" in "TE, Close".
bool hasToken(std::string_view value, std::string_view token);

// Calls fn(std::string_view) on each line of head after the first, without its line end, up to the empty
// line.
template <typename Fn>
void forEachHeaderLine(std::string_view head, Fn fn) {
    bool first = true;
    while (!head.empty()) {
        const std::size_t nl = head.find('\n');
        std::string_view line = head.substr(0, nl);
        head.remove_prefix(nl == std::string_view::npos ? head.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (first) {
            first = false;
            continue;
        }
        if (line.empty()) return;
        fn(line);
    }
}

// A decimal number of at most 18 digits (no sign, no blanks); nullopt otherwise.
std::optional<std::uint64_t> parseDecimal(std::string_view text);

// "scheme://host[:port][/path]" split at its "://" and at the first "/" after it; the host and port are left
// as written, for the caller to check. nullopt when the text has no "://" before its first "/".
struct UrlParts {
    std::string_view scheme;
    std::string_view hostPort;
    std::string_view path;  // from the first "/" after the host; "/" when there is none
};
std::optional<UrlParts> splitUrl(std::string_view url);

}  // namespace mivuno::http
