// A listening TCP socket and the accept of one connection on it, with the reason a call returned empty.
#pragma once

#include "platform/net.h"

#include <cstdint>
#include <string>

namespace mivuno::platform {

struct ListeningSocket {
    Socket socket;           // invalid when the set-up failed
    std::uint16_t port = 0;  // the bound port (the ephemeral one when 0 was asked for)
    bool ok() const { return socket.valid(); }
};

// A TCP socket bound to ip:port ("" for every local address, port 0 for an ephemeral one) and listening with
// the system's largest backlog. acceptTimeoutMs > 0 bounds each accept, so that a loop of accepts can look
// at its stop flag that often; accepted sockets inherit it as their receive and send time-outs.
ListeningSocket listenTcp(const std::string& ip, std::uint16_t port, int acceptTimeoutMs);

enum class AcceptStatus {
    accepted,
    timeout,  // the accept time-out passed or a signal interrupted the wait: try again at once
    failed,   // anything else (out of descriptors, the socket shut down): try again after a pause
};

struct AcceptedConnection {
    AcceptStatus status = AcceptStatus::failed;
    Socket socket;
    std::string peerIp;  // dotted IPv4 address of the peer
};

AcceptedConnection acceptConnection(Socket& listener);

}  // namespace mivuno::platform
