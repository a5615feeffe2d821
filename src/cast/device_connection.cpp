#include "cast/device_connection.h"

#include <poll.h>
#include <sys/socket.h>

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
