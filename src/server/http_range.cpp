#include "server/http_range.h"

#include "http/header_text.h"

#include <cstdint>
#include <limits>

namespace mivuno::server {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

void skipBlanks(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isBlank(text[pos])) ++pos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// The word at pos in any letter case; pos moves past it.
bool literal(std::string_view text, std::size_t& pos, std::string_view word) {
    if (text.size() - pos < word.size() || !http::equalsIgnoringCase(text.substr(pos, word.size()), word))
        return false;
    pos += word.size();
    return true;
}

// One or more digits at pos, saturated at the largest 64-bit value; pos moves past them.
std::optional<std::int64_t> digits(std::string_view text, std::size_t& pos) {
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    const std::size_t start = pos;
    std::int64_t n = 0;
    while (pos < text.size() && isDigit(text[pos])) {
        const int d = text[pos++] - '0';
        n = n > (kMax - d) / 10 ? kMax : n * 10 + d;
    }
    if (pos == start) return std::nullopt;
    return n;
}

// One range of the list, all of text: FIRST-, FIRST-LAST with LAST >= FIRST, or -N.
std::optional<RangeRequest> oneRange(std::string_view text) {
    RangeRequest r;
    std::size_t pos = 0;
    if (!text.empty() && text[0] == '-') {
        ++pos;
        const auto n = digits(text, pos);
        if (!n || pos != text.size()) return std::nullopt;
        r.suffix = true;
        r.first = *n;
        return r;
    }
    const auto first = digits(text, pos);
    if (!first || pos == text.size() || text[pos] != '-') return std::nullopt;
    ++pos;
    r.first = *first;
    if (pos == text.size()) return r;
    const auto last = digits(text, pos);
    if (!last || pos != text.size() || *last < *first) return std::nullopt;
    r.last = *last;
    return r;
}

ResolvedRange answer(RangeAnswer kind, std::int64_t first, std::int64_t last, std::int64_t size) {
    return ResolvedRange{kind, first, last, size};
}

}  // namespace

RangeRequest readRangeHeader(std::string_view fromRange) {
    std::size_t pos = 0;
    if (!literal(fromRange, pos, "range:")) return {};
    std::string_view value = fromRange.substr(pos);
    value = value.substr(0, value.find_first_of("\r\n"));
    pos = 0;
    skipBlanks(value, pos);
    if (!literal(value, pos, "bytes=")) return {};
    // The list: ranges between commas, each with white space around it; empty elements count for nothing,
    // but one range at least must be there.
    std::optional<RangeRequest> first;
    while (pos <= value.size()) {
        std::size_t end = value.find(',', pos);
        if (end == std::string_view::npos) end = value.size();
        std::string_view element = value.substr(pos, end - pos);
        while (!element.empty() && isBlank(element.front())) element.remove_prefix(1);
        while (!element.empty() && isBlank(element.back())) element.remove_suffix(1);
        if (!element.empty()) {
            const std::optional<RangeRequest> range = oneRange(element);
            if (!range) return {};
            if (!first) first = range;
        }
        pos = end + 1;
    }
    if (!first) return {};
    first->valid = true;
    return *first;
}

ResolvedRange resolveRange(const std::optional<RangeRequest>& request, std::int64_t fileSize) {
    const std::int64_t z = fileSize < 0 ? 0 : fileSize;
    if (!request || !request->valid) return answer(RangeAnswer::whole, 0, z - 1, z);
    const RangeRequest& r = *request;
    if (r.suffix) {
        if (r.first == 0 || z == 0) return answer(RangeAnswer::notSatisfiable, 0, -1, z);
        return answer(RangeAnswer::partial, r.first >= z ? 0 : z - r.first, z - 1, z);
    }
    // An empty file has no byte to name: bytes=0- is answered with the whole (empty) file.
    if (z == 0 && r.first == 0 && !r.last) return answer(RangeAnswer::whole, 0, -1, z);
    if (r.first >= z) return answer(RangeAnswer::notSatisfiable, 0, -1, z);
    const std::int64_t last = r.last && *r.last < z ? *r.last : z - 1;
    return answer(RangeAnswer::partial, r.first, last, z);
}

}  // namespace mivuno::server
