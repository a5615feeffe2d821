// Byte ranges of the media server in two pure steps: reading a "Range: bytes=..." header and resolving it
// against the size of the file (the answer's header is written by http_answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivuno::server {

// What a Range header says: its first range when the whole header is a valid byte range set. Numbers too
// large for 64 bits are taken as the largest 64-bit value.
struct RangeRequest {
    bool valid = false;      // "bytes=" and a list of ranges, each FIRST-, FIRST-LAST (LAST >= FIRST) or -N
    bool suffix = false;     // the first range is -N: the last N bytes
    std::int64_t first = 0;  // FIRST, or N for a suffix
    std::optional<std::int64_t> last;  // LAST, when the first range has one
};

// Reads the header text that starts at "Range:" up to the end of its line (the rest of the request may
// follow). The header name and the unit "bytes" may be in any letter case; white space may stand around the
// value and around the commas of the list. Anything else ("+5-10", "5", "1-2-3", "5-abc", "6-5", another
// unit) makes the header not valid.
RangeRequest readRangeHeader(std::string_view fromRange);

enum class RangeAnswer {
    whole,           // 200 for the whole file, no Content-Range
    partial,         // 206 for first..last
    notSatisfiable,  // 416
};

struct ResolvedRange {
    RangeAnswer answer = RangeAnswer::notSatisfiable;
    std::int64_t first = 0;
    std::int64_t last = -1;
    std::int64_t size = 0;
    std::int64_t count() const { return answer == RangeAnswer::notSatisfiable ? 0 : last - first + 1; }
};

// Resolves a request (none when it has no Range header) against a file of fileSize bytes (fileSize >= 0),
// by its first range:
//  - no Range, or one that is not valid: whole (the header is ignored);
//  - bytes=S- and bytes=S-E: partial S..min(E, size-1) (bytes=0- too); 416 when S >= size;
//  - bytes=-N: the last N bytes (all of them when N >= size); 416 for N = 0;
//  - an empty file: whole for bytes=0-, 416 for any other valid range.
ResolvedRange resolveRange(const std::optional<RangeRequest>& request, std::int64_t fileSize);

}  // namespace mivuno::server
