// Reading of one HTTP/1.x reply from bytes that arrive in pieces: the status line and header (CR LF or bare
// LF line ends, names in any case), then the body to its Content-Length, its last chunk, or the peer's close;
// the body is kept up to a limit the caller gives, and the reader says whether the connection may carry the
// next request. No I/O here; the same reader serves a socket, the tests and a fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::http {

enum class ReplyStatus { complete, incomplete, bad };

struct ReplyStep {
    ReplyStatus status = ReplyStatus::incomplete;
    std::size_t used = 0;  // bytes of the piece that belong to the reply
};

// How much of a reply is read. The defaults suit a SOAP reply: its fault text fits in the kept body.
struct ReplyLimits {
    // The status line and header lines through the empty line; a longer header makes the reply bad.
    std::size_t header = 16 * 1024;
    // Body bytes kept (chunks joined); further body bytes are read and dropped, and bodyCut() says so.
    std::size_t body = 64 * 1024;
    // Every byte of the reply (interim replies, header, chunk framing, body); past it the reply is bad and
    // tooLarge() says so, so a peer that never stops sending cannot hold the reader.
    std::uint64_t total = 1024 * 1024;
};

class ReplyReader {
  public:
    // A chunk-size line (with its extensions) or a trailer line must end within this many bytes.
    static constexpr std::size_t kLineLimit = 1024;

    explicit ReplyReader(ReplyLimits limits = {}) : limits_(limits) {}

    // Feeds the next piece. complete: the reply ended within the piece after `used` bytes (the rest is not
    // part of it). incomplete: all of the piece was used and more is needed. bad: the bytes are not an HTTP
    // reply that can be framed, or went past a limit; stop reading. Once complete or bad, further pieces are
    // not used. An interim reply (100 Continue ...) is read and passed over; 101 is bad.
    ReplyStep feed(std::string_view piece);

    // The peer has closed its side: complete when the reply was one whose end is the close (no length given),
    // or already complete; bad when it was cut short.
    ReplyStatus finish();

    ReplyStatus status() const;
    // The final reply's status line and header have been read (statusCode(), head() and header() hold them).
    bool headerRead() const { return headerRead_; }
    int statusCode() const { return headerRead_ ? statusCode_ : 0; }
    // The status line and header lines of the final reply, through the empty line.
    std::string_view head() const { return headerRead_ ? std::string_view(head_) : std::string_view(); }
    std::optional<std::string_view> header(std::string_view name) const;

    // The body as far as it was read, at most limits.body bytes; chunked bodies without their framing.
    const std::string& body() const { return body_; }
    std::string takeBody() { return std::move(body_); }
    // Body bytes past limits.body were read and dropped.
    bool bodyCut() const { return bodyCut_; }
    // Bad because the reply went past limits.total.
    bool tooLarge() const { return tooLarge_; }

    // The reply is complete, its end was known without the close, and the peer allows the next request on
    // this connection (HTTP/1.1 without "Connection: close", or HTTP/1.0 with "Connection: keep-alive"). A
    // reply with both Transfer-Encoding and Content-Length is read by its chunks but never keeps the
    // connection: the two framings disagree about where the next reply starts.
    bool keepAlive() const { return phase_ == Phase::done && keepAlive_ && framing_ != Framing::untilClose; }

  private:
    enum class Phase { header, body, chunkLine, chunkData, chunkDataEnd, trailer, done, bad };
    enum class Framing { none, length, chunked, untilClose };
    enum class Line { more, done, tooLong };

    ReplyStep fail(std::size_t used);
    bool headerEnded() const;
    bool parseHeader();     // on the kept header bytes; sets the status, framing, length and keep-alive
    void headerDone();      // chooses the phase that follows a final reply's header
    Line takeLine(char c);  // collects a chunk-size or trailer line without its line end
    bool startChunk();      // on a complete chunk-size line
    std::size_t takeBody(std::string_view rest);
    void keep(std::string_view bytes);

    ReplyLimits limits_;
    Phase phase_ = Phase::header;
    Framing framing_ = Framing::none;
    std::string head_;  // header bytes up to and including the empty line
    std::string line_;  // the chunk-size or trailer line being read
    std::string body_;
    std::uint64_t remaining_ = 0;
    std::uint64_t total_ = 0;
    int statusCode_ = 0;
    bool headerRead_ = false;
    bool keepAlive_ = false;
    bool bodyCut_ = false;
    bool tooLarge_ = false;
};

}  // namespace mivuno::http
