/*
 * Finds where an HTTP/1.x reply ends, fed in pieces of any size; body bytes are counted here, not
 * stored. feed() moves phase_ from the header through a plain body, or through rounds of chunk
 * line, chunk data and line end, to done or bad, where further feeding leaves it. parseHeader()
 * sets framing_ once the blank line is in, and that decides the path. head_, line_ and remaining_
 * carry a half-read header, line or body into the next call. When the connection closes, finish()
 * settles the result.
 */
#include "cast/http_reply.h"

#include <algorithm>
#include <cctype>

namespace mivuno::cast {
namespace {

constexpr std::size_t kLineLimit = 256;  // a chunk-size line or one trailer field

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::string lowered(std::string_view s) {
    std::string out(s);
    // The unsigned char parameter is needed: tolower on a negative char is undefined.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

bool parseDecimal(std::string_view s, std::uint64_t& out) {
    // Eighteen digits stay below 10^18, so v cannot overflow 64 bits.
    if (s.empty() || s.size() > 18) return false;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    out = v;
    return true;
}

// Calls fn on each comma-separated token of a header value, trimmed and in lower case.
template <typename Fn>
void forEachToken(std::string_view value, Fn fn) {
    while (true) {
        // Without a comma, substr(0, npos) takes the rest, so an empty value still yields one
        // empty token.
        const std::size_t comma = value.find(',');
        fn(lowered(trim(value.substr(0, comma))));
        if (comma == std::string_view::npos) return;
        value.remove_prefix(comma + 1);
    }
}

}  // namespace

ReplyStep HttpReplyReader::fail(std::size_t used) {
    phase_ = Phase::bad;
    return {ReplyStatus::bad, used};
}

ReplyStatus HttpReplyReader::status() const {
    if (phase_ == Phase::done) return ReplyStatus::complete;
    if (phase_ == Phase::bad) return ReplyStatus::bad;
    return ReplyStatus::incomplete;
}

bool HttpReplyReader::headerEnded() const {
    const std::size_t n = head_.size();
    // The header ends at a blank line, written with LF or CRLF: head_ then ends in "\n\n" or
    // "\n\r\n".
    if (n < 2 || head_[n - 1] != '\n') return false;
    return head_[n - 2] == '\n' || (n >= 3 && head_[n - 2] == '\r' && head_[n - 3] == '\n');
}

bool HttpReplyReader::parseHeader() {
    std::string_view rest = head_;
    auto nextLine = [&rest] {
        const std::size_t nl = rest.find('\n');
        std::string_view line = rest.substr(0, nl);
        rest.remove_prefix(nl == std::string_view::npos ? rest.size() : nl + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return line;
    };

    // "HTTP/1.x SSS reason"
    const std::string_view statusLine = nextLine();
    // In "HTTP/1.1 200 OK" the minor digit stands at 7, a space at 8, the code at 9 to 11 and a
    // space at 12. The size test comes first because it keeps these indexes in range.
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || statusLine[8] != ' ') return false;
    if (!std::isdigit(static_cast<unsigned char>(statusLine[7]))) return false;
    std::uint64_t code = 0;
    if (!parseDecimal(statusLine.substr(9, 3), code) || code < 100) return false;
    if (statusLine.size() > 12 && statusLine[12] != ' ') return false;
    statusCode_ = static_cast<int>(code);
    const bool http10 = statusLine[7] == '0';

    bool haveLength = false, chunked = false, otherCoding = false, close = false, keepAlive = false;
    std::uint64_t length = 0;
    for (std::string_view line = nextLine(); !line.empty(); line = nextLine()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;  // not a field; nothing to frame by
        const std::string name = lowered(trim(line.substr(0, colon)));
        const std::string_view value = trim(line.substr(colon + 1));
        if (name == "content-length") {
            std::uint64_t v = 0;
            // A repeated Content-Length passes only with the same value: 5 and 5 is accepted, 5
            // and 6 is not, as the end of the body would be ambiguous.
            if (!parseDecimal(value, v) || (haveLength && v != length)) return false;
            haveLength = true;
            length = v;
        } else if (name == "transfer-encoding") {
            forEachToken(value, [&](const std::string& coding) {
                // Each token overwrites chunked, so the last one decides: "gzip, chunked" ends
                // with true, "chunked, gzip" with false and otherCoding set.
                chunked = coding == "chunked";  // only a last "chunked" frames the body
                otherCoding = otherCoding || (!chunked && coding != "identity" && !coding.empty());
            });
        } else if (name == "connection") {
            forEachToken(value, [&](const std::string& token) {
                close = close || token == "close";
                keepAlive = keepAlive || token == "keep-alive";
            });
        }
    }
    // HTTP/1.1 keeps the connection unless "close" is sent, 1.0 only when "keep-alive" is; "close"
    // wins over both.
    keepAlive_ = !close && (!http10 || keepAlive);

    // The order of these tests is the precedence: 204 and 304 have no body whatever their fields
    // say, and a transfer coding other than identity overrides Content-Length.
    if (statusCode_ == 204 || statusCode_ == 304) {
        framing_ = Framing::none;
    } else if (chunked) {
        framing_ = Framing::chunked;
    } else if (otherCoding) {
        framing_ = Framing::untilClose;
    } else if (haveLength) {
        // Refused from the header alone, before any body byte is taken.
        if (length > kReplyLimit) return false;
        framing_ = Framing::length;
        remaining_ = length;
    } else {
        framing_ = Framing::untilClose;
    }
    return true;
}

HttpReplyReader::Line HttpReplyReader::takeLine(char c) {
    if (c == '\n') {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        return Line::done;
    }
    if (line_.size() >= kLineLimit) return Line::tooLong;
    line_.push_back(c);
    return Line::more;
}

bool HttpReplyReader::startChunk() {
    std::string_view size = line_;
    // An extension after ";" is cut off: "1A;x=y" leaves "1A", which is 1 * 16 + 10 = 26 bytes.
    size = trim(size.substr(0, size.find(';')));
    // Fifteen hex digits fit in 60 bits, so v cannot overflow.
    if (size.empty() || size.size() > 15) return false;
    std::uint64_t v = 0;
    for (char c : size) {
        const int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                      : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F')                    ? c - 'A' + 10
                                                                  : -1;
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    // The next phases rely on an empty line_: chunkDataEnd takes a non-empty one as a CR already
    // seen, and the trailer collects its fields in it.
    line_.clear();
    remaining_ = v;
    phase_ = v == 0 ? Phase::trailer : Phase::chunkData;
    return true;
}

std::size_t HttpReplyReader::takeBody(std::string_view rest) {
    if (framing_ == Framing::untilClose) return rest.size();
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, rest.size()));
    remaining_ -= n;
    return n;
}

ReplyStep HttpReplyReader::feed(std::string_view piece) {
    if (phase_ == Phase::done) return {ReplyStatus::complete, 0};
    if (phase_ == Phase::bad) return {ReplyStatus::bad, 0};
    std::size_t i = 0;
    while (i < piece.size()) {
        const std::size_t before = i;
        switch (phase_) {
            case Phase::header:
                // Taken byte by byte, so that i stops right after the blank line and body bytes in
                // the same piece are left for the next phase.
                head_.push_back(piece[i++]);
                if (head_ == "\n" || head_ == "\r\n") {
                    head_.clear();  // stray line ends before the status line
                } else if (headerEnded()) {
                    if (!parseHeader()) return fail(i);
                    if (statusCode_ < 200) {  // an interim reply (100 Continue ...); the real one follows
                        // After 101 the connection changes protocol, so no final HTTP reply would
                        // follow.
                        if (statusCode_ == 101) return fail(i);
                        head_.clear();
                        break;
                    }
                    // A reply without body bytes is done at once; in the body phase it would wait
                    // for a byte that need not come.
                    if (framing_ == Framing::chunked)
                        phase_ = Phase::chunkLine;
                    else if (framing_ == Framing::none || (framing_ == Framing::length && remaining_ == 0))
                        phase_ = Phase::done;
                    else
                        phase_ = Phase::body;
                } else if (head_.size() >= kHeaderLimit) {
                    return fail(i);
                }
                break;
            case Phase::body:
            case Phase::chunkData: {
                i += takeBody(piece.substr(i));
                if (framing_ != Framing::untilClose && remaining_ == 0)
                    phase_ = phase_ == Phase::body ? Phase::done : Phase::chunkDataEnd;
                break;
            }
            case Phase::chunkDataEnd: {
                const char c = piece[i++];
                // line_ serves as a flag here: one CR may come before the LF, and a second CR or
                // another byte is an error.
                if (c == '\r' && line_.empty()) {
                    line_.push_back(c);
                } else if (c == '\n') {
                    line_.clear();
                    phase_ = Phase::chunkLine;
                } else {
                    return fail(i);
                }
                break;
            }
            case Phase::chunkLine:
            case Phase::trailer: {
                const Line state = takeLine(piece[i++]);
                if (state == Line::tooLong) return fail(i);
                if (state == Line::done) {
                    if (phase_ == Phase::chunkLine) {
                        if (!startChunk()) return fail(i);
                    } else if (line_.empty()) {
                        phase_ = Phase::done;
                    } else {
                        line_.clear();  // a trailer field; dropped
                    }
                }
                break;
            }
            case Phase::done:
            case Phase::bad:
                break;
        }
        total_ += i - before;
        // Header, chunk lines and body all count towards the limit. It is tested before done, so a
        // reply whose last byte goes past it is still bad.
        if (total_ > kReplyLimit) return fail(i);
        // i tells the caller how much of piece belonged to this reply; what follows is not
        // consumed.
        if (phase_ == Phase::done) return {ReplyStatus::complete, i};
    }
    return {ReplyStatus::incomplete, i};
}

ReplyStatus HttpReplyReader::finish() {
    // Only a body framed by the close may end here. A header, counted body or chunk that was cut
    // short turns bad, and a reply already done stays done.
    if (phase_ == Phase::body && framing_ == Framing::untilClose) phase_ = Phase::done;
    if (phase_ != Phase::done) phase_ = Phase::bad;
    return status();
}

}  // namespace mivuno::cast
