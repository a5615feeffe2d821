// An answer of the remote server and its bytes on the wire: the status line and headers (every answer
// carries the same safety headers), then the body.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mivuno::remote {

struct Answer {
    int status = 200;
    std::string contentType;  // empty when the answer has no body
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;  // besides the ones answerHead writes
    bool eventStream = false;  // the connection becomes the state event stream (no length, no end)
};

// An answer with a status and nothing else said: no body, no type.
Answer statusAnswer(int status);

// "OK", "Forbidden" ... for the statuses the server answers; "Error" for any other.
std::string_view reasonPhrase(int status);

// The status line and headers of answer, ending in the empty line: Content-Length (not for an event stream),
// Connection: close unless keepAlive, and the headers that hold for every answer (no caching, no sniffing,
// no referrer).
std::string answerHead(const Answer& answer, bool http10, bool keepAlive);

}  // namespace mivuno::remote
