// Reading the head of one HTTP request to the media server from bytes that may arrive in pieces: where the
// head ends, whether the request line is one the server answers, and where its Range header starts.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace mivuno::server {

// The most the server reads of a request; what does not fit is never looked at.
inline constexpr std::size_t kRequestCapacity = 1024;

enum class ParseStatus {
    incomplete,  // read more (the head has not ended and there is room left)
    complete,    // the head is there: answer it
    bad,         // the request line can never be one the server answers: answer 400
};

struct RequestHead {
    ParseStatus status = ParseStatus::incomplete;
    // Bytes of the input that were looked at: up to and including the empty line that ends the head or the
    // zero byte that cuts it short, or all of them when the buffer is full. Anything past `used` was not
    // read.
    std::size_t used = 0;
    bool ended = false;  // the empty line that ends the head was seen
    bool head = false;   // the method is HEAD: answer with the status line and headers only
    // Offset of the first "Range:" (letter case counts) in the text of the request, if any.
    std::optional<std::size_t> rangeAt;
};

// Looks at the bytes received so far (at most kRequestCapacity are taken into account). The text of the
// request ends at its first zero byte, if it has one. It is answered only when its method (the first
// space-delimited token) is exactly "GET" or "HEAD" and its version (the token after the path, which is
// delimited by spaces and ignored, up to CR or LF) is exactly "HTTP/1.1". A head ends at an empty line
// (CR LF CR LF, or LF LF), when the buffer is full, or at a zero byte.
RequestHead readRequestHead(std::string_view received);

}  // namespace mivuno::server
