/*
 * Turns the text of a Range header into the first and last byte to send, in two steps that share
 * no state. The reader walks the text with one position, which a literal or a number moves only
 * when it is found, so a failed step keeps the fields read before it. The resolver fits those
 * numbers to the file size and picks the kind of answer. An absent header gives the whole file, an
 * unreadable one 416.
 */
#include "server/http_range.h"

#include "http/header_text.h"

#include <cstdint>
#include <limits>

namespace mivuno::server {
namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

void skipSpace(std::string_view text, std::size_t& pos) {
    while (pos < text.size() && isSpace(text[pos])) ++pos;
}

// The word at pos in any letter case; pos moves past it.
bool literal(std::string_view text, std::size_t& pos, std::string_view word) {
    if (text.size() - pos < word.size() || !http::equalsIgnoringCase(text.substr(pos, word.size()), word))
        return false;
    pos += word.size();
    return true;
}

struct Number {
    bool negative = false;
    std::int64_t magnitude = 0;  // saturated at the largest 64-bit value
};

// A decimal number as scanf's %lld reads it: leading white space, an optional sign, at least one digit.
std::optional<Number> number(std::string_view text, std::size_t& pos) {
    std::size_t p = pos;
    skipSpace(text, p);
    Number n;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) n.negative = text[p++] == '-';
    std::size_t digits = p;
    constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
    while (p < text.size() && text[p] >= '0' && text[p] <= '9') {
        int d = text[p++] - '0';
        // Tested before multiplying, so the product cannot overflow: after 922337203685477580 a 7
        // still fits exactly, an 8 saturates. Once saturated, the value stays there whatever
        // digits follow.
        n.magnitude = n.magnitude > (kMax - d) / 10 ? kMax : n.magnitude * 10 + d;
    }
    // A sign alone is no number, and pos stays in front of it: "bytes=-" is therefore unreadable.
    if (p == digits) return std::nullopt;
    pos = p;
    return n;
}

ResolvedRange answer(RangeAnswer kind, std::int64_t first, std::int64_t last, std::int64_t size) {
    return ResolvedRange{kind, first, last, size};
}

}  // namespace

RangeRequest readRangeHeader(std::string_view fromRange) {
    RangeRequest r;
    std::size_t pos = 0;
    if (!literal(fromRange, pos, "range:")) return r;
    skipSpace(fromRange, pos);
    if (!literal(fromRange, pos, "bytes=")) return r;
    // The minus of "bytes=-500" is taken here as a sign, which makes it a suffix; in "bytes=5-9"
    // the number ends at the 5 and the "-" is matched separately below.
    auto first = number(fromRange, pos);
    if (!first) return r;
    r.readable = true;
    r.suffix = first->negative;
    r.first = first->magnitude;
    if (!literal(fromRange, pos, "-")) return r;
    if (auto last = number(fromRange, pos)) {
        // A negative magnitude cannot overflow: the largest 64-bit value negated is in range.
        r.last = last->negative ? -last->magnitude : last->magnitude;
    }
    return r;
}

ResolvedRange resolveRange(const std::optional<RangeRequest>& request, std::int64_t fileSize) {
    const std::int64_t z = fileSize < 0 ? 0 : fileSize;
    // An empty file gives 0..-1, for which count() is 0.
    if (!request) return answer(RangeAnswer::whole, 0, z - 1, z);
    const RangeRequest& r = *request;
    if (!r.readable) return answer(RangeAnswer::notSatisfiable, 0, -1, z);
    if (r.suffix) {
        if (r.last || r.first == 0 || z == 0) return answer(RangeAnswer::notSatisfiable, 0, -1, z);
        // With 1000 bytes, N = 300 gives 700..999 and N = 5000 gives 0..999.
        return answer(RangeAnswer::partial, r.first >= z ? 0 : z - r.first, z - 1, z);
    }
    if (r.first == 0 && !r.last) {
        return answer(z == 0 ? RangeAnswer::whole : RangeAnswer::wholeWithRange, 0, z - 1, z);
    }
    std::int64_t last = r.last ? *r.last : z - 1;
    // With 1000 bytes, 200-5000 becomes 200..999. The check for an empty range must follow this
    // cut.
    if (last >= z) last = z - 1;
    if (r.first >= z || last < r.first) return answer(RangeAnswer::notSatisfiable, 0, -1, z);
    return answer(RangeAnswer::partial, r.first, last, z);
}

}  // namespace mivuno::server
