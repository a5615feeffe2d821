#include "server/subtitle_webvtt.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace mivuno::server {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// The lines of the text, with LF, CRLF or CR as their ends.
std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Reads the digits at text[at...] (at most maxDigits, at least one) into value.
bool readNumber(std::string_view text, std::size_t& at, std::size_t maxDigits, std::uint64_t& value) {
    const std::size_t start = at;
    value = 0;
    while (at < text.size() && isDigit(text[at]) && at - start < maxDigits) {
        value = value * 10 + static_cast<std::uint64_t>(text[at] - '0');
        ++at;
    }
    return at > start;
}

// A SubRip time, "H:MM:SS,mmm" (the hours and the milliseconds part optional, any digit counts within
// reason, ',' or '.'), in milliseconds; at is moved past it.
std::optional<std::uint64_t> readTime(std::string_view text, std::size_t& at) {
    std::uint64_t parts[3] = {0, 0, 0};
    int count = 0;
    while (count < 3) {
        if (!readNumber(text, at, 9, parts[count])) return std::nullopt;
        ++count;
        if (at >= text.size() || text[at] != ':') break;
        ++at;
    }
    if (count < 2) return std::nullopt;
    const std::uint64_t hours = count == 3 ? parts[0] : 0;
    const std::uint64_t minutes = parts[count - 2];
    const std::uint64_t seconds = parts[count - 1];
    if (minutes > 59 || seconds > 59) return std::nullopt;
    std::uint64_t milliseconds = 0;
    if (at < text.size() && (text[at] == ',' || text[at] == '.')) {
        ++at;
        const std::size_t start = at;
        if (!readNumber(text, at, 3, milliseconds)) return std::nullopt;
        for (std::size_t digits = at - start; digits < 3; ++digits) milliseconds *= 10;  // ",5" is 500 ms
        while (at < text.size() && isDigit(text[at])) ++at;  // finer than milliseconds: dropped
    }
    return ((hours * 60 + minutes) * 60 + seconds) * 1000 + milliseconds;
}

void appendTwoDigits(std::string& out, std::uint64_t value) {
    out += static_cast<char>('0' + value / 10 % 10);
    out += static_cast<char>('0' + value % 10);
}

void appendTime(std::string& out, std::uint64_t ms) {
    const std::uint64_t hours = ms / 3'600'000;
    if (hours >= 100) {
        out += std::to_string(hours);
    } else {
        appendTwoDigits(out, hours);
    }
    out += ':';
    appendTwoDigits(out, ms / 60'000 % 60);
    out += ':';
    appendTwoDigits(out, ms / 1000 % 60);
    out += '.';
    out += static_cast<char>('0' + ms / 100 % 10);
    appendTwoDigits(out, ms % 100);
}

// The WebVTT timing line of a SubRip one ("00:00:01,000 --> 00:00:02,500 X1:..."); nullopt when it is not
// one.
std::optional<std::string> timingLine(std::string_view line) {
    line = trimmed(line);
    std::size_t at = 0;
    const std::optional<std::uint64_t> start = readTime(line, at);
    if (!start) return std::nullopt;
    while (at < line.size() && isBlank(line[at])) ++at;
    if (line.substr(at, 3) != "-->") return std::nullopt;
    at += 3;
    while (at < line.size() && isBlank(line[at])) ++at;
    const std::optional<std::uint64_t> end = readTime(line, at);
    if (!end || (at < line.size() && !isBlank(line[at]))) return std::nullopt;
    std::string out;
    appendTime(out, *start);
    out += " --> ";
    appendTime(out, *end);
    return out;
}

bool allDigits(std::string_view text) {
    text = trimmed(text);
    if (text.empty()) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// One cue text line as WebVTT carries it.
void appendTextLine(std::string& out, std::string_view line) {
    for (std::size_t found = line.find("-->"); found != std::string_view::npos; found = line.find("-->")) {
        out.append(line.substr(0, found));
        out += "--&gt;";
        line.remove_prefix(found + 3);
    }
    out.append(line);
    out += '\n';
}

}  // namespace

std::string webVttOfSubRip(std::string_view subRip) {
    if (subRip.substr(0, 3) == "\xEF\xBB\xBF") subRip.remove_prefix(3);
    const std::vector<std::string_view> lines = linesOf(subRip);
    std::string out = "WEBVTT\n";
    out.reserve(subRip.size() + 64);
    std::size_t i = 0;
    while (i < lines.size()) {
        // A block: the lines up to the next blank one.
        while (i < lines.size() && trimmed(lines[i]).empty()) ++i;
        const std::size_t first = i;
        while (i < lines.size() && !trimmed(lines[i]).empty()) ++i;
        if (first == i) break;
        // Its timing line is the first line, or the second after a cue number.
        std::size_t timingAt = first;
        std::optional<std::string> timing = timingLine(lines[first]);
        if (!timing && allDigits(lines[first]) && first + 1 < i) {
            timingAt = first + 1;
            timing = timingLine(lines[timingAt]);
        }
        if (!timing) continue;
        out += '\n';
        out += *timing;
        out += '\n';
        for (std::size_t t = timingAt + 1; t < i; ++t) appendTextLine(out, lines[t]);
    }
    return out;
}

}  // namespace mivuno::server
