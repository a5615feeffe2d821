// Reading one HTTP/1.1 request to the remote page from bytes that may arrive in pieces: the request line, the
// header lines and a body of the Content-Length it announces, within the limits of the head and the body.
// Pure: the same reader serves the connection threads, the tests and a fuzzer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivuno::remote {

inline constexpr std::size_t kHeadLimit = 8 * 1024;  // request line and headers, through the empty line
inline constexpr std::size_t kBodyLimit = 64 * 1024;

struct Request {
    std::string method;  // as sent ("GET", "POST")
    std::string path;    // the target before any '?', not decoded
    std::string query;   // after the '?', not decoded; empty when none
    bool http10 = false;
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;

    // The first header of that name (any case).
    std::optional<std::string_view> header(std::string_view name) const;
    // The connection may carry another request after this one's answer.
    bool keepAlive() const;
};

enum class RequestStatus {
    incomplete,  // read more
    complete,    // request holds it; `used` bytes of the input were its own
    bad,         // not a request this server reads: answer 400 and close
    tooLarge,    // the head or the announced body is past its limit: answer 413 and close
};

struct RequestRead {
    RequestStatus status = RequestStatus::incomplete;
    std::size_t used = 0;
    Request request;
};

// Looks at the bytes received so far on a connection (from the start of this request). A head ends at an
// empty line (CR LF CR LF or LF LF). A body is framed by Content-Length only: Transfer-Encoding is refused as
// bad, as is a Content-Length that is not one decimal number.
RequestRead readRequest(std::string_view received);

// The value of one parameter of a query ("a=1&q=x") with '+' as a space and %XX decoded; nullopt when absent.
std::optional<std::string> queryValue(std::string_view query, std::string_view name);

}  // namespace mivuno::remote
