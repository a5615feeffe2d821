#include "server/http_request.h"

#include "http/header_text.h"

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

// True when line starts with name (any letter case) followed at once by ':'.
bool namedHeader(std::string_view line, std::string_view name) {
    if (line.size() <= name.size() || line[name.size()] != ':') return false;
    return http::equalsIgnoringCase(line.substr(0, name.size()), name);
}

// Finds the Range and If-Range lines among the header lines that follow the request line.
void findHeaders(std::string_view text, RequestHead& head) {
    std::size_t at = text.find('\n');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        const std::size_t line = at + 1;
        const std::string_view rest = text.substr(line);
        if (!head.rangeAt && namedHeader(rest, "range")) head.rangeAt = line;
        if (!head.ifRangeAt && namedHeader(rest, "if-range")) head.ifRangeAt = line;
        at = text.find('\n', line);
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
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

    std::size_t pos = 0;
    std::string_view method = nextToken(text, pos, " ");
    std::string_view target = nextToken(text, pos, " ");
    std::string_view version = nextToken(text, pos, "\r\n");
    const bool methodOk = method == "GET" || method == "HEAD";
    const bool versionOk = version == "HTTP/1.1" || version == "HTTP/1.0";
    head.head = method == "HEAD";
    head.version = version == "HTTP/1.0" ? HttpVersion::http10 : HttpVersion::http11;
    if (!target.empty()) {
        head.targetAt = static_cast<std::size_t>(target.data() - text.data());
        head.targetSize = target.size();
    }
    findHeaders(text, head);
    head.status = methodOk && versionOk ? ParseStatus::complete : ParseStatus::bad;
    return head;
}

std::string_view headerValue(std::string_view fromName) {
    std::size_t colon = fromName.find(':');
    if (colon == std::string_view::npos) return {};
    std::string_view value = fromName.substr(colon + 1);
    value = value.substr(0, value.find_first_of("\r\n"));
    while (!value.empty() && isBlank(value.front())) value.remove_prefix(1);
    while (!value.empty() && isBlank(value.back())) value.remove_suffix(1);
    return value;
}

std::string decodedPath(std::string_view target) {
    return http::percentDecoded(target.substr(0, target.find('?')));
}

}  // namespace mivuno::server
