#include "server/http_request.h"

namespace mivuno::server {
namespace {

// Cuts the next token as strtok does: skips leading delimiters, then runs to the next delimiter or the end.
// pos moves past the delimiter that ended the token. An empty view means there is no token.
std::string_view nextToken(std::string_view text, std::size_t& pos, std::string_view delimiters) {
    std::size_t start = text.find_first_not_of(delimiters, pos);
    if (start == std::string_view::npos) {
        pos = text.size();
        return {};
    }
    std::size_t end = text.find_first_of(delimiters, start);
    if (end == std::string_view::npos) {
        pos = text.size();
        return text.substr(start);
    }
    pos = end + 1;
    return text.substr(start, end - start);
}

// True while the text can still begin with an accepted method followed by a space.
bool methodStillPossible(std::string_view text) {
    std::size_t start = text.find_first_not_of(' ');
    if (start == std::string_view::npos) return true;
    std::string_view rest = text.substr(start);
    for (std::string_view method : {std::string_view("GET "), std::string_view("HEAD ")}) {
        std::size_t n = rest.size() < method.size() ? rest.size() : method.size();
        if (rest.substr(0, n) == method.substr(0, n)) return true;
    }
    return false;
}

// The end of the head: the offset just past its empty line, if it is there.
std::optional<std::size_t> headEnd(std::string_view text) {
    std::size_t crlf = text.find("\r\n\r\n");
    std::size_t lflf = text.find("\n\n");
    std::size_t end = std::string_view::npos;
    if (crlf != std::string_view::npos) end = crlf + 4;
    if (lflf != std::string_view::npos && (end == std::string_view::npos || lflf + 2 < end)) end = lflf + 2;
    if (end == std::string_view::npos) return std::nullopt;
    return end;
}

}  // namespace

RequestHead readRequestHead(std::string_view received) {
    RequestHead head;
    if (received.size() > kRequestCapacity) received = received.substr(0, kRequestCapacity);
    std::size_t zero = received.find('\0');
    std::string_view text = zero == std::string_view::npos ? received : received.substr(0, zero);

    auto end = headEnd(text);
    if (end) {
        text = text.substr(0, *end);
        head.ended = true;
        head.used = *end;
    } else if (zero != std::string_view::npos) {
        head.used = zero + 1;  // nothing after the zero byte is looked at
    } else if (received.size() >= kRequestCapacity) {
        head.used = received.size();
    } else {
        head.status = methodStillPossible(text) ? ParseStatus::incomplete : ParseStatus::bad;
        head.used = received.size();
        return head;
    }

    std::size_t range = text.find("Range:");
    if (range != std::string_view::npos) head.rangeAt = range;

    std::size_t pos = 0;
    std::string_view method = nextToken(text, pos, " ");
    nextToken(text, pos, " ");  // the path: every request is answered with the one file being served
    std::string_view version = nextToken(text, pos, "\r\n");
    bool methodOk = method == "GET" || method == "HEAD";
    head.head = method == "HEAD";
    head.status = methodOk && version == "HTTP/1.1" ? ParseStatus::complete : ParseStatus::bad;
    return head;
}

}  // namespace mivuno::server
