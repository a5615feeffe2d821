// Byte ranges of the media server in two pure steps: reading a "Range: bytes=FIRST-LAST" header and resolving
// it against the size of the file (the answer's header is written by http_answer).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace mivuno::server {

// What a Range header says. Numbers too large for 64 bits are taken as the largest 64-bit value.
struct RangeRequest {
    bool readable = false;   // "Range:", white space, "bytes=" and a first number were found
    bool suffix = false;     // the first number has a minus sign: bytes=-N asks for the last N bytes
    std::int64_t first = 0;  // the first number without its sign (N for a suffix)
    std::optional<std::int64_t> last;  // the number after the "-", with its sign, when there is one
};

// Reads the header text that starts at "Range:" (the rest of the request may follow; only the first range of
// a list is read). The header name and "bytes=" may be in any letter case. White space may stand between
// "Range:" and "bytes=" and before each number.
RangeRequest readRangeHeader(std::string_view fromRange);

enum class RangeAnswer {
    whole,           // 200 for the whole file, no Content-Range
    wholeWithRange,  // 200 for the whole file with Content-Range (bytes=0-)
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

// Resolves a request (none when it has no Range header) against a file of fileSize bytes (fileSize >= 0):
//  - no Range: whole; bytes=0- : wholeWithRange (whole for an empty file);
//  - bytes=S- and bytes=S-E: partial S..min(E, size-1); 416 when S >= size or E < S;
//  - bytes=-N: the last N bytes (all of them when N >= size); 416 for N = 0 or an empty file;
//  - bytes=-A-B and a header that cannot be read: 416.
ResolvedRange resolveRange(const std::optional<RangeRequest>& request, std::int64_t fileSize);

}  // namespace mivuno::server
