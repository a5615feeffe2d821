// Reading of one HTTP/1.x reply from bytes that arrive in pieces: finds where the reply ends (its
// Content-Length, its last chunk, or the peer's close) and whether the connection may carry the next request.
// No I/O here; the same reader serves a socket, the tests and a fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::cast {

enum class ReplyStatus { complete, incomplete, bad };

struct ReplyStep {
    ReplyStatus status = ReplyStatus::incomplete;
    std::size_t used = 0;  // bytes of the piece that belong to the reply
};

class HttpReplyReader {
  public:
    // The header must end within this many bytes (the reply buffer); a longer one is bad.
    static constexpr std::size_t kHeaderLimit = 2048;
    // A reply is read and its body dropped up to this many bytes in all; a longer one is bad, so a peer that
    // never stops sending cannot hold the push.
    static constexpr std::uint64_t kReplyLimit = 1024 * 1024;

    // Feeds the next piece. complete: the reply ended within the piece after `used` bytes (the rest is not
    // part of it). incomplete: all of the piece was used and more is needed. bad: the bytes are not an HTTP
    // reply that can be framed; stop reading. Once complete or bad, further pieces are not used.
    ReplyStep feed(std::string_view piece);

    // The peer has closed its side: complete when the reply was one whose end is the close (no length given),
    // or already complete; bad when it was cut short.
    ReplyStatus finish();

    ReplyStatus status() const;
    int statusCode() const { return statusCode_; }
    // The reply is complete, its end was known without the close, and the peer allows the next request on
    // this connection (HTTP/1.1 without "Connection: close", or HTTP/1.0 with "Connection: keep-alive").
    bool keepAlive() const { return phase_ == Phase::done && keepAlive_ && framing_ != Framing::untilClose; }

  private:
    enum class Phase { header, body, chunkLine, chunkData, chunkDataEnd, trailer, done, bad };
    enum class Framing { none, length, chunked, untilClose };

    enum class Line { more, done, tooLong };

    ReplyStep fail(std::size_t used);
    bool headerEnded() const;
    bool parseHeader();     // on the kept header bytes; sets the status, framing, length and keep-alive
    Line takeLine(char c);  // collects a chunk-size or trailer line without its line end
    bool startChunk();      // on a complete chunk-size line
    std::size_t takeBody(std::string_view rest);

    Phase phase_ = Phase::header;
    Framing framing_ = Framing::none;
    std::string head_;  // header bytes up to and including the empty line
    std::string line_;  // the chunk-size or trailer line being read
    std::uint64_t remaining_ = 0;
    std::uint64_t total_ = 0;
    int statusCode_ = 0;
    bool keepAlive_ = false;
};

}  // namespace mivuno::cast
