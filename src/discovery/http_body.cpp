/*
 * Splits one HTTP reply off a stream of byte pieces, wherever the pieces happen to break. feed
 * gathers bytes in head_ until the empty line, parseHeader then settles the framing once, and
 * takeBody moves what follows into body_ until the length or the limit is reached. finish is for
 * the end of the connection, which completes a reply that is past its header. Once status_ has
 * left incomplete it stays as it is, and feed reports zero bytes used.
 */
#include "discovery/http_body.h"

#include <algorithm>
#include <cctype>

namespace mivuno::discovery {
namespace {

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string_view trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r'))
        text.remove_suffix(1);
    return text;
}

// Compares token with each comma-separated item, ignoring case and the blanks around it: in
// "Upgrade, Keep-Alive" the second item matches "keep-alive".
bool containsToken(std::string_view value, std::string_view token) {
    std::size_t start = 0;
    while (start <= value.size()) {
        std::size_t comma = value.find(',', start);
        if (comma == std::string_view::npos) comma = value.size();
        if (sameIgnoringCase(trim(value.substr(start, comma - start)), token)) return true;
        start = comma + 1;
    }
    return false;
}

}  // namespace

CollectStep HttpBodyCollector::fail(std::size_t used) {
    status_ = CollectStatus::bad;
    body_.clear();
    return {CollectStatus::bad, used};
}

// Expects head_ to end with the empty line, so each search for CR LF below finds one. The empty
// line itself has no colon and is passed over like any other line without one.
bool HttpBodyCollector::parseHeader() {
    // Status line: "HTTP/1.x NNN ..."
    const std::size_t firstEnd = head_.find("\r\n");
    const std::string_view status(head_.data(), firstEnd);
    // "HTTP/1.1 200" is exactly 12 characters, so a status line without a reason phrase still
    // passes.
    if (status.size() < 12 || status.substr(0, 7) != "HTTP/1." || status[8] != ' ') return false;
    for (std::size_t i = 9; i < 12; ++i)
        if (!std::isdigit(static_cast<unsigned char>(status[i]))) return false;
    statusCode_ = (status[9] - '0') * 100 + (status[10] - '0') * 10 + (status[11] - '0');
    keepAlive_ = status[7] == '1';  // HTTP/1.1 keeps the connection unless told otherwise
    bool keepAliveAsked = false;

    std::size_t lineStart = firstEnd + 2;
    while (lineStart < head_.size()) {
        const std::size_t lineEnd = head_.find("\r\n", lineStart);
        const std::string_view line(head_.data() + lineStart, lineEnd - lineStart);
        lineStart = lineEnd + 2;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) continue;
        const std::string_view name = trim(line.substr(0, colon));
        const std::string_view value = trim(line.substr(colon + 1));
        if (sameIgnoringCase(name, "Content-Length")) {
            // Eighteen digits stay below 10^18 and cannot overflow the 64-bit n; an empty or
            // longer value makes the whole reply bad.
            if (value.empty() || value.size() > 18) return false;
            std::uint64_t n = 0;
            for (char c : value) {
                if (c < '0' || c > '9') return false;
                n = n * 10 + static_cast<std::uint64_t>(c - '0');
            }
            if (hasLength_ && n != length_) return false;  // two different lengths: no safe framing
            hasLength_ = true;
            length_ = n;
        } else if (sameIgnoringCase(name, "Connection")) {
            if (containsToken(value, "close")) keepAlive_ = false;
            if (containsToken(value, "keep-alive")) keepAliveAsked = true;
        } else if (sameIgnoringCase(name, "Transfer-Encoding")) {
            // Chunks are not decoded: read to the close, and never reuse the connection.
            hasLength_ = false;
            keepAlive_ = false;
        }
    }
    // HTTP/1.0 closes after a reply by default, so the connection is kept only when the peer asked
    // for it.
    if (status[7] == '0' && keepAliveAsked) keepAlive_ = true;
    // Replies that have no body by their status.
    if (statusCode_ == 204 || statusCode_ == 304 || (statusCode_ >= 100 && statusCode_ < 200)) {
        hasLength_ = true;
        length_ = 0;
    }
    return true;
}

std::size_t HttpBodyCollector::takeBody(std::string_view rest) {
    std::size_t want = rest.size();
    // Bytes past the length are not taken: with length_ 10, 7 bytes held and 5 arriving, 3 are
    // taken and the other 2 are left to the caller. body_ never grows beyond length_, so the
    // subtraction cannot wrap.
    if (hasLength_) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, length_ - body_.size()));
    const std::size_t room = bodyLimit_ - body_.size();
    const std::size_t take = std::min(want, room);
    body_.append(rest.data(), take);
    // Tested before the limit, so a body whose length equals the limit still counts as whole.
    if (hasLength_ && body_.size() == length_) {
        status_ = CollectStatus::complete;
        whole_ = true;
    } else if (body_.size() == bodyLimit_) {
        status_ = CollectStatus::complete;  // the limit: what came so far is all that is kept
    }
    return take;
}

CollectStep HttpBodyCollector::feed(std::string_view piece) {
    if (status_ != CollectStatus::incomplete) return {status_, 0};
    std::size_t used = 0;
    if (!headerDone_) {
        // Keep header bytes until the empty line; it may be split over pieces anywhere.
        const std::size_t before = head_.size();
        // Only as many bytes as fit under the limit are copied, so head_ stays bounded even when
        // one piece is huge.
        const std::size_t room = kHeaderLimit - before;
        head_.append(piece.data(), std::min(piece.size(), room));
        // Steps back three bytes because the four-byte end mark may straddle two pieces. With 100
        // bytes held that end in CR LF CR and a piece that begins with LF, the search starts at
        // 97, finds the mark there, and used becomes 97 + 4 - 100 = 1.
        const std::size_t searchFrom = before >= 3 ? before - 3 : 0;
        const std::size_t end = head_.find("\r\n\r\n", searchFrom);
        if (end == std::string::npos) {
            if (head_.size() >= kHeaderLimit) return fail(piece.size());
            return {CollectStatus::incomplete, piece.size()};
        }
        used = end + 4 - before;
        // Drops the body bytes that were appended along with the header; takeBody reads them again
        // from the piece.
        head_.resize(end + 4);
        headerDone_ = true;
        if (!parseHeader()) return fail(used);
        if (hasLength_ && length_ == 0) {
            status_ = CollectStatus::complete;
            whole_ = true;
            return {status_, used};
        }
    }
    used += takeBody(piece.substr(used));
    return {status_, used};
}

CollectStatus HttpBodyCollector::finish() {
    if (status_ != CollectStatus::incomplete) return status_;
    if (!headerDone_) {
        fail(0);
        return status_;
    }
    status_ = CollectStatus::complete;
    whole_ = !hasLength_;  // without a length the close is the end; with one, the body came short
    return status_;
}

}  // namespace mivuno::discovery
