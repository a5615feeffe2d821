// A TLS client connection over TCP (OpenSSL). The peer's certificate is not verified: Cast receivers present
// a self-signed certificate that no public authority signs, and a sender cannot check it against anything.
#pragma once

#include "platform/net.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace mivuno::platform {

class TlsStream {
  public:
    // Connects to ip:port and completes the TLS handshake within timeoutMs. Null with error set (a short
    // English reason) when the connection or the handshake fails.
    static std::unique_ptr<TlsStream> connect(const std::string& ip, std::uint16_t port, int timeoutMs,
                                              std::string& error);
    ~TlsStream();
    TlsStream(const TlsStream&) = delete;
    TlsStream& operator=(const TlsStream&) = delete;

    // Sends all of data within timeoutMs: ok, or closed/timeout/error.
    IoResult send(std::string_view data, int timeoutMs);
    // Receives what has come, waiting at most timeoutMs for the first byte: ok with bytes > 0, timeout,
    // closed (the peer closed or reset the connection) or error.
    IoResult receive(void* buffer, std::size_t capacity, int timeoutMs);
    // The TCP socket beneath, for a StopSignal::Watch: its shutdown ends a send or receive in flight.
    const Socket& socket() const;

  private:
    struct Parts;
    explicit TlsStream(std::unique_ptr<Parts> parts);
    std::unique_ptr<Parts> parts_;
};

}  // namespace mivuno::platform
