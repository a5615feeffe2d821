#include "cast/device_connection.h"

#include "platform/socket_io.h"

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
    return platform::sendAllWithin(socket, data, timeoutMs).ok();
}

bool connectionStillOpen(const platform::Socket& socket) {
    return platform::peerStillOpen(socket);
}

bool shutdownSending(platform::Socket& socket) {
    return platform::shutdownSending(socket);
}

}  // namespace mivuno::cast
