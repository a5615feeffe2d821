/*
 * A state machine that takes a reply in pieces of whatever size and keeps its place between calls.
 * feed gathers the header byte by byte, parseHeader picks the framing from it, and headerDone
 * turns that into the next phase; chunked bodies then cycle through size line, data and line end
 * until a zero size leads to the trailer. head_, line_ and remaining_ carry a half-read element
 * over to the next piece. done and bad are final for feed, and finish settles a reply whose end
 * depends on the peer's close.
 */
#include "http/reply_reader.h"

#include "http/header_text.h"

#include <algorithm>

namespace mivuno::http {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexDigit(char c) {
    if (isDigit(c)) return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

// used includes the byte that made the reply bad.
ReplyStep ReplyReader::fail(std::size_t used) {
    phase_ = Phase::bad;
    return {ReplyStatus::bad, used};
}

ReplyStatus ReplyReader::status() const {
    if (phase_ == Phase::done) return ReplyStatus::complete;
    if (phase_ == Phase::bad) return ReplyStatus::bad;
    return ReplyStatus::incomplete;
}

// The view points into head_, so it must not outlive the reader. Before the final header is
// complete the answer is nullopt, even for a line already received.
std::optional<std::string_view> ReplyReader::header(std::string_view name) const {
    if (!headerRead_) return std::nullopt;
    return headerValue(head_, name);
}

bool ReplyReader::headerEnded() const {
    const std::size_t n = head_.size();
    if (n < 2 || head_[n - 1] != '\n') return false;
    // Accepts "\n\n" and "\n\r\n" as the tail, so a header may mix both kinds of line end.
    return head_[n - 2] == '\n' || (n >= 3 && head_[n - 2] == '\r' && head_[n - 3] == '\n');
}

bool ReplyReader::parseHeader() {
    // "HTTP/1.x SSS reason"
    std::string_view statusLine = std::string_view(head_).substr(0, head_.find('\n'));
    if (!statusLine.empty() && statusLine.back() == '\r') statusLine.remove_suffix(1);
    // In "HTTP/1.1 200 OK" the minor version is at index 7, a space at 8 and the code at 9 to 11.
    // Twelve characters are enough, since the reason may be absent.
    if (statusLine.size() < 12 || statusLine.substr(0, 7) != "HTTP/1." || !isDigit(statusLine[7]) ||
        statusLine[8] != ' ')
        return false;
    const auto code = parseDecimal(statusLine.substr(9, 3));
    // parseDecimal has refused signs and letters; this refuses codes such as "099", leaving 100 to
    // 999.
    if (!code || *code < 100) return false;
    if (statusLine.size() > 12 && statusLine[12] != ' ') return false;
    statusCode_ = static_cast<int>(*code);
    const bool http10 = statusLine[7] == '0';

    bool haveLength = false, chunked = false, otherCoding = false, close = false, keepAlive = false;
    bool badLength = false;
    std::uint64_t length = 0;
    // The flags gather over all lines and framing is chosen only afterwards, so the order of the
    // headers does not matter.
    forEachHeaderLine(head_, [&](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;  // not a field; nothing to frame by
        const std::string_view name = trimBlanks(line.substr(0, colon));
        const std::string_view value = trimBlanks(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            const auto v = parseDecimal(value);
            // Equal repeated lengths pass, but a list in one line such as "5, 5" is not a decimal
            // number and fails.
            if (!v || (haveLength && *v != length)) badLength = true;  // two lengths: no safe framing
            haveLength = true;
            length = v.value_or(0);
        } else if (equalsIgnoringCase(name, "Transfer-Encoding")) {
            // "gzip, chunked" ends with chunked true and is read by chunks, with the gzip bytes
            // left as they are. "chunked, gzip" ends with chunked false and otherCoding true, so
            // the body runs to the close.
            forEachToken(value, [&](std::string_view coding) {
                chunked = equalsIgnoringCase(coding, "chunked");  // only a last "chunked" frames the body
                otherCoding =
                    otherCoding || (!chunked && !coding.empty() && !equalsIgnoringCase(coding, "identity"));
            });
        } else if (equalsIgnoringCase(name, "Connection")) {
            close = close || hasToken(value, "close");
            keepAlive = keepAlive || hasToken(value, "keep-alive");
        }
    });
    if (badLength) return false;
    keepAlive_ = !close && (!http10 || keepAlive) && !(haveLength && (chunked || otherCoding));

    // These codes have no body whatever the headers say; obeying a Content-Length here would wait
    // for bytes that do not come.
    if (statusCode_ == 204 || statusCode_ == 304) {
        framing_ = Framing::none;
    } else if (chunked) {
        framing_ = Framing::chunked;
    } else if (otherCoding) {
        framing_ = Framing::untilClose;
    } else if (haveLength) {
        framing_ = Framing::length;
        remaining_ = length;
    } else {
        framing_ = Framing::untilClose;
    }
    return true;
}

void ReplyReader::headerDone() {
    headerRead_ = true;
    // A zero length must go straight to done: phases change only as bytes arrive, so the body
    // phase would wait for one that belongs to no body.
    if (framing_ == Framing::chunked)
        phase_ = Phase::chunkLine;
    else if (framing_ == Framing::none || (framing_ == Framing::length && remaining_ == 0))
        phase_ = Phase::done;
    else
        phase_ = Phase::body;
}

ReplyReader::Line ReplyReader::takeLine(char c) {
    if (c == '\n') {
        if (!line_.empty() && line_.back() == '\r') line_.pop_back();
        return Line::done;
    }
    // The limit is tested before a byte is added and a CR counts towards it, while the closing LF
    // needs no room. The caller clears line_ after using a finished line.
    if (line_.size() >= kLineLimit) return Line::tooLong;
    line_.push_back(c);
    return Line::more;
}

bool ReplyReader::startChunk() {
    // "SIZE[;extension...]"; the extensions are passed over.
    const std::string_view size = trimBlanks(std::string_view(line_).substr(0, line_.find(';')));
    if (size.empty() || size.size() > 15) return false;  // 15 hex digits: below 2^60, no overflow
    std::uint64_t v = 0;
    for (char c : size) {
        const int d = hexDigit(c);
        if (d < 0) return false;
        v = v * 16 + static_cast<std::uint64_t>(d);
    }
    // line_ must be empty here, because chunkDataEnd uses it to remember a CR and the trailer
    // collects its lines in it. For "1A;x=1", remaining_ becomes 26.
    line_.clear();
    remaining_ = v;
    phase_ = v == 0 ? Phase::trailer : Phase::chunkData;
    return true;
}

void ReplyReader::keep(std::string_view bytes) {
    // The min keeps the subtraction from wrapping below zero.
    const std::size_t room = limits_.body - std::min(limits_.body, body_.size());
    const std::size_t take = std::min(room, bytes.size());
    body_.append(bytes.data(), take);
    if (take < bytes.size()) bodyCut_ = true;
}

std::size_t ReplyReader::takeBody(std::string_view rest) {
    std::size_t n = rest.size();
    if (framing_ != Framing::untilClose) {
        // Taking no more than remaining_ leaves the bytes after the body or chunk to the next
        // phase. Dropped bytes are counted as well, so a body cut by keep still ends at the right
        // place.
        n = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, rest.size()));
        remaining_ -= n;
    }
    keep(rest.substr(0, n));
    return n;
}

ReplyStep ReplyReader::feed(std::string_view piece) {
    if (phase_ == Phase::done) return {ReplyStatus::complete, 0};
    if (phase_ == Phase::bad) return {ReplyStatus::bad, 0};
    std::size_t i = 0;
    while (i < piece.size()) {
        const std::size_t before = i;
        switch (phase_) {
            case Phase::header:
                // One byte at a time, so that the header ends exactly at its empty line and the
                // following bytes of the piece go to the body.
                head_.push_back(piece[i++]);
                if (head_ == "\n" || head_ == "\r\n") {
                    head_.clear();  // stray line ends before the status line
                } else if (headerEnded()) {
                    if (!parseHeader()) return fail(i);
                    if (statusCode_ < 200) {  // an interim reply (100 Continue ...); the real one follows
                        if (statusCode_ == 101) return fail(i);
                        // The final reply needs an empty head_; headerRead_ is still false, so the
                        // interim code is not shown to callers.
                        head_.clear();
                        break;
                    }
                    headerDone();
                } else if (head_.size() >= limits_.header) {
                    return fail(i);
                }
                break;
            case Phase::body:
            case Phase::chunkData: {
                // Up to one byte past the total limit, so the reply goes bad at the same byte however it is
                // cut into pieces.
                std::size_t take = piece.size() - i;
                const std::uint64_t room = limits_.total - total_;
                // total_ is at most the limit here, so room cannot wrap. With 6 bytes of room and
                // 100 waiting, 7 are offered, and the seventh trips the check below the switch.
                if (room < take) take = static_cast<std::size_t>(room) + 1;
                i += takeBody(piece.substr(i, take));
                if (framing_ != Framing::untilClose && remaining_ == 0)
                    phase_ = phase_ == Phase::body ? Phase::done : Phase::chunkDataEnd;
                break;
            }
            case Phase::chunkDataEnd: {  // the line end after a chunk's data: CR LF or a bare LF
                const char c = piece[i++];
                // A CR may come as the last byte of a piece, so it is parked in line_. A second CR
                // finds line_ filled and fails.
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
        // Tested before completion is reported: a reply whose last byte passes the limit is bad,
        // not complete.
        if (total_ > limits_.total) {
            tooLarge_ = true;
            return fail(i);
        }
        if (phase_ == Phase::done) return {ReplyStatus::complete, i};
    }
    return {ReplyStatus::incomplete, i};
}

ReplyStatus ReplyReader::finish() {
    // Only a body without a known end may finish by the close; one cut inside its header, a chunk
    // or a counted length turns bad.
    if (phase_ == Phase::body && framing_ == Framing::untilClose) phase_ = Phase::done;
    if (phase_ != Phase::done) phase_ = Phase::bad;
    return status();
}

}  // namespace mivuno::http
