/*
 * Builds the bytes that go before an answer's body. answerHead turns an Answer into its status
 * line and headers, with the words from reasonPhrase; the body is left for the caller to append.
 */
#include "remote/remote_answer.h"

namespace mivuno::remote {

Answer statusAnswer(int status) {
    Answer out;
    out.status = status;
    return out;
}

std::string_view reasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 408:
            return "Request Timeout";
        case 413:
            return "Content Too Large";
        case 429:
            return "Too Many Requests";
        case 503:
            return "Service Unavailable";
        // An unlisted status still gives a whole status line: 500 becomes "HTTP/1.1 500 Error".
        default:
            return "Error";
    }
}

std::string answerHead(const Answer& answer, bool http10, bool keepAlive) {
    std::string out = http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += std::to_string(answer.status);
    out += ' ';
    out += reasonPhrase(answer.status);
    out += "\r\n";
    if (!answer.contentType.empty()) out += "Content-Type: " + answer.contentType + "\r\n";
    // An empty body is announced too, as length 0, so that on a connection kept open the client
    // knows the answer has ended and does not wait for more.
    if (!answer.eventStream) out += "Content-Length: " + std::to_string(answer.body.size()) + "\r\n";
    out += "Cache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
    for (const auto& [name, value] : answer.headers) out += name + ": " + value + "\r\n";
    if (!keepAlive && !answer.eventStream) out += "Connection: close\r\n";
    out += "\r\n";
    return out;
}

}  // namespace mivuno::remote
