// Reading the head of one HTTP request to the media server from bytes that may arrive in pieces: where the
// head ends, whether the request line is one the server answers, its version and path, and where its Range
// and If-Range headers start.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::server {

// The most the server reads of a request; what does not fit is never looked at.
inline constexpr std::size_t kRequestCapacity = 1024;

enum class ParseStatus {
    incomplete,  // read more (the head has not ended and there is room left)
    complete,    // the head is there: answer it
    bad,         // the request line can never be one the server answers: answer 400
};

enum class HttpVersion { http10, http11 };

struct RequestHead {
    ParseStatus status = ParseStatus::incomplete;
    // Bytes of the input that were looked at: up to and including the empty line that ends the head or the
    // zero byte that cuts it short, or all of them when the buffer is full. Anything past `used` was not
    // read.
    std::size_t used = 0;
    bool ended = false;  // the empty line that ends the head was seen
    bool head = false;   // the method is HEAD: answer with the status line and headers only
    HttpVersion version = HttpVersion::http11;  // of a complete head: the answer speaks the same
    // The request target (the path) as it stands in the request line: offset and length in the text.
    std::size_t targetAt = 0;
    std::size_t targetSize = 0;
    // Offsets of the first header line named "Range" and the first named "If-Range" (names in any letter
    // case), each at the start of its name.
    std::optional<std::size_t> rangeAt;
    std::optional<std::size_t> ifRangeAt;
};

// Looks at the bytes received so far (at most kRequestCapacity are taken into account). The text of the
// request ends at its first zero byte, if it has one. It is answered only when its method (the first
// space-delimited token) is exactly "GET" or "HEAD" and its version (the token after the path, which is
// delimited by spaces, up to CR or LF) is exactly "HTTP/1.1" or "HTTP/1.0". A head ends at an empty line
// (CR LF CR LF, or LF LF), when the buffer is full, or at a zero byte.
RequestHead readRequestHead(std::string_view received);

// The value of the header line that starts at fromName ("Name: value"): white space around it dropped, up
// to the end of its line.
std::string_view headerValue(std::string_view fromName);

// The request target with %XX sequences decoded (a '%' not followed by two hex digits stays as it is) and
// any query ("?..." onwards) dropped. Only ever compared against names the server chose itself.
std::string decodedPath(std::string_view target);

}  // namespace mivuno::server
