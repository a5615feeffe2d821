// Collecting the body of one HTTP/1.x reply from bytes that arrive in pieces (the device description, the
// icon): the header is read whole, then the body to its Content-Length, to the peer's close when no length is
// given, or to a size limit. No I/O here; the same collector serves a socket, the tests and a fuzzer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::discovery {

enum class CollectStatus { complete, incomplete, bad };

struct CollectStep {
    CollectStatus status = CollectStatus::incomplete;
    std::size_t used = 0;  // bytes of the piece that belong to the reply
};

class HttpBodyCollector {
  public:
    // The header must end (CR LF CR LF) within this many bytes; a longer one is bad.
    static constexpr std::size_t kHeaderLimit = 16 * 1024;

    // bodyLimit: the most body bytes kept; once reached the reply counts as complete and cut().
    explicit HttpBodyCollector(std::size_t bodyLimit) : bodyLimit_(bodyLimit) {}

    // Feeds the next piece. complete: the reply ended within the piece after `used` bytes (or reached the
    // limit); incomplete: more is needed; bad: the header never ended within its limit or is not an HTTP
    // reply. Once complete or bad, further pieces are not used.
    CollectStep feed(std::string_view piece);

    // The peer has closed (or the time is up): bad while the header has not ended, else complete.
    CollectStatus finish();

    CollectStatus status() const { return status_; }
    const std::string& body() const { return body_; }
    int statusCode() const { return statusCode_; }
    // The body is exactly what the reply held: it ended at its Content-Length, or at the peer's close when no
    // length was given; not cut by the limit nor by an early close.
    bool whole() const { return whole_; }
    // Complete at its Content-Length and the peer allows another request on the connection.
    bool keepAlive() const {
        return status_ == CollectStatus::complete && whole_ && hasLength_ && keepAlive_;
    }

  private:
    CollectStep fail(std::size_t used);
    bool parseHeader();
    std::size_t takeBody(std::string_view rest);  // returns the bytes of rest used

    std::size_t bodyLimit_;
    std::string head_;
    std::string body_;
    CollectStatus status_ = CollectStatus::incomplete;
    bool headerDone_ = false;
    bool hasLength_ = false;
    std::uint64_t length_ = 0;
    int statusCode_ = 0;
    bool keepAlive_ = false;
    bool whole_ = false;
};

}  // namespace mivuno::discovery
