/*
 * Turns the bytes received so far into a Request, or says why it cannot yet or ever. readRequest
 * finds the end of the head, parses the request line and the headers, and only then takes the body
 * by its announced length. It keeps no state between calls: the caller appends new bytes and calls
 * again with everything from the request's start.
 */
#include "remote/remote_request.h"

#include "http/header_text.h"

namespace mivuno::remote {
namespace {

// Where the head ends (just past its empty line), or npos.
std::size_t headEnd(std::string_view bytes) {
    // Line ends may be mixed, as the search goes from each LF to the next. "GET / HTTP/1.1" with
    // CR LF CR LF has its first LF at 15, so the result is 18, the offset of the body.
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\n') continue;
        if (i + 1 < bytes.size() && bytes[i + 1] == '\n') return i + 2;
        if (i + 2 < bytes.size() && bytes[i + 1] == '\r' && bytes[i + 2] == '\n') return i + 3;
    }
    return std::string_view::npos;
}

// A character of an HTTP token (a method, a header name).
bool isTokenChar(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

// Wants exactly two spaces, a token as method and a target that starts with '/'. For "GET /a?b=1
// HTTP/1.1" the spaces are at 3 and 10, the target is the 6 characters between them, the path "/a"
// and the query "b=1".
bool parseRequestLine(std::string_view line, Request& out) {
    const std::size_t space1 = line.find(' ');
    if (space1 == std::string_view::npos || space1 == 0) return false;
    const std::size_t space2 = line.find(' ', space1 + 1);
    if (space2 == std::string_view::npos || line.find(' ', space2 + 1) != std::string_view::npos)
        return false;
    const std::string_view method = line.substr(0, space1);
    for (char c : method)
        if (!isTokenChar(c)) return false;
    const std::string_view target = line.substr(space1 + 1, space2 - space1 - 1);
    const std::string_view version = line.substr(space2 + 1);
    if (version == "HTTP/1.0") {
        out.http10 = true;
    } else if (version != "HTTP/1.1") {
        return false;
    }
    if (target.empty() || target.front() != '/') return false;
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and would be
    // refused as control characters.
    for (char c : target)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return false;
    out.method = std::string(method);
    const std::size_t question = target.find('?');
    out.path = std::string(target.substr(0, question));
    if (question != std::string_view::npos) out.query = std::string(target.substr(question + 1));
    return true;
}

bool parseHeaders(std::string_view head, Request& out) {
    // A return inside the lambda ends only that line's turn, so a bad line is remembered here
    // while the rest are still visited.
    bool ok = true;
    http::forEachHeaderLine(head, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || colon == 0) {
            ok = false;
            return;
        }
        const std::string_view name = line.substr(0, colon);
        for (char c : name)
            if (!isTokenChar(c)) ok = false;
        out.headers.emplace_back(std::string(name), std::string(http::trimBlanks(line.substr(colon + 1))));
    });
    return ok;
}

}  // namespace

// The view points into headers, so it holds only while this request lives and its headers are
// unchanged.
std::optional<std::string_view> Request::header(std::string_view name) const {
    for (const auto& [key, value] : headers)
        if (http::equalsIgnoringCase(key, name)) return std::string_view(value);
    return std::nullopt;
}

// HTTP/1.1 stays open unless the client says close; HTTP/1.0 closes unless it asks for keep-alive.
bool Request::keepAlive() const {
    const std::optional<std::string_view> connection = header("Connection");
    if (http10) return connection && http::hasToken(*connection, "keep-alive");
    return !connection || !http::hasToken(*connection, "close");
}

RequestRead readRequest(std::string_view received) {
    RequestRead out;
    // The search stops at the limit, so a head whose empty line ends at byte 8192 still passes and
    // one byte more is too large, however the bytes were split on arrival.
    const std::size_t end = headEnd(received.substr(0, kHeadLimit));
    if (end == std::string_view::npos) {
        out.status = received.size() >= kHeadLimit ? RequestStatus::tooLarge : RequestStatus::incomplete;
        return out;
    }
    const std::string_view head = received.substr(0, end);
    const std::size_t firstLineEnd = head.find('\n');
    std::string_view firstLine = head.substr(0, firstLineEnd);
    // A CR left here would end up in the version and make it match neither known one.
    if (!firstLine.empty() && firstLine.back() == '\r') firstLine.remove_suffix(1);
    if (!parseRequestLine(firstLine, out.request) || !parseHeaders(head, out.request)) {
        out.status = RequestStatus::bad;
        return out;
    }
    if (out.request.header("Transfer-Encoding")) {
        out.status = RequestStatus::bad;
        return out;
    }
    std::uint64_t length = 0;
    if (const std::optional<std::string_view> value = out.request.header("Content-Length")) {
        const std::optional<std::uint64_t> parsed = http::parseDecimal(*value);
        if (!parsed) {
            out.status = RequestStatus::bad;
            return out;
        }
        length = *parsed;
    }
    // Checked before waiting for the body, so an oversized one is refused from its header alone.
    // It also keeps the casts below from losing bits.
    if (length > kBodyLimit) {
        out.status = RequestStatus::tooLarge;
        return out;
    }
    if (received.size() - end < length) return out;  // incomplete
    out.request.body = std::string(received.substr(end, static_cast<std::size_t>(length)));
    // Bytes past this belong to the next request; the caller drops the used ones and reads on from
    // there.
    out.used = end + static_cast<std::size_t>(length);
    out.status = RequestStatus::complete;
    return out;
}

// The first parameter of that name wins. One without '=' gives an empty value, not nullopt, and
// names are compared as sent, undecoded.
std::optional<std::string> queryValue(std::string_view query, std::string_view name) {
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
        const std::size_t equals = pair.find('=');
        if (pair.substr(0, equals) != name) continue;
        std::string value(equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1));
        // Must come before the percent decoding, so that "%2B" yields a real plus: "a+b%2Bc"
        // becomes "a b+c".
        for (char& c : value)
            if (c == '+') c = ' ';
        return http::percentDecoded(value);
    }
    return std::nullopt;
}

}  // namespace mivuno::remote
