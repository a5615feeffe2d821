#include "cast/device_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>

namespace mivuno::cast {

ConnectResult openDeviceConnection(platform::Socket& out, const std::string& ip, std::uint16_t port,
                                   const CastTimeouts& timeouts) {
    out = platform::tcpSocket();
    if (!out.valid()) return ConnectResult::noSocket;
    if (!platform::connectTo(out, ip, port, timeouts.connectMs)) {
        out.close();
        return ConnectResult::failed;
    }
    platform::setSendTimeout(out, timeouts.ioMs);
    platform::setReceiveTimeout(out, timeouts.ioMs);
    return ConnectResult::connected;
}

bool sendWithin(platform::Socket& socket, std::string_view data, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    while (sent < data.size()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || !platform::setSendTimeout(socket, static_cast<int>(left))) return false;
        // A blocking send returns what it got out when its time-out ends, so the deadline is checked again.
        const ssize_t n = ::send(socket.fd(), data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

bool connectionStillOpen(const platform::Socket& socket) {
    if (!socket.valid()) return false;
    pollfd pfd{socket.fd(), static_cast<short>(POLLIN | POLLRDHUP), 0};
    if (::poll(&pfd, 1, 0) < 0) return false;
    // Readable means the peer closed (a read would return 0), reset, or sent bytes no request asked for; in
    // each case the next request does not belong on this connection.
    return (pfd.revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool shutdownSending(platform::Socket& socket) {
    return ::shutdown(socket.fd(), SHUT_WR) == 0;
}

}  // namespace mivuno::cast
