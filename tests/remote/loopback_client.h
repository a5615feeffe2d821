// A plain HTTP client of the remote server's tests over loopback: one request's bytes out, the reply's bytes
// in, every wait bounded.
#pragma once

#include "platform/net.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::remote::testing {

class LoopbackClient {
  public:
    // Connects to 127.0.0.1:port from the loopback address from (127.0.0.1, or another of 127/8 to stand for
    // another host); connected() tells whether it did.
    explicit LoopbackClient(std::uint16_t port, const std::string& from = "127.0.0.1");
    bool connected() const { return socket_.valid(); }

    bool send(std::string_view bytes);
    // Reads until the bytes received so far hold text, the peer closes, or timeoutMs passes; all received so
    // far.
    const std::string& readUntil(std::string_view text, int timeoutMs);
    // Reads until the peer closes or timeoutMs passes; true when it closed.
    bool readToClose(int timeoutMs);
    const std::string& received() const { return received_; }

  private:
    platform::Socket socket_;
    std::string received_;
    bool closed_ = false;
};

// One request on a connection of its own, answered to its close (at most timeoutMs): the whole reply.
std::string fetch(std::uint16_t port, std::string_view request, int timeoutMs = 5000);

// The status code of a reply ("HTTP/1.1 403 ..." gives 403); 0 when there is none.
int statusOf(std::string_view reply);
// The body of a reply (after its empty line).
std::string bodyOf(std::string_view reply);

}  // namespace mivuno::remote::testing
