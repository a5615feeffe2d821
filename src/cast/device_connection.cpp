/*
 * Forwards the connect, send and half-close of a push to the http and platform layers; the connect
 * limit comes from CastTimeouts, while the caller of sendWithin passes its own.
 */
#include "cast/device_connection.h"

#include "platform/socket_io.h"

namespace mivuno::cast {

ConnectResult openDeviceConnection(platform::Socket& out, const std::string& ip, std::uint16_t port,
                                   const CastTimeouts& timeouts) {
    return http::connectWithin(out, ip, port, timeouts.connectMs);
}

platform::IoStatus sendWithin(platform::Socket& socket, std::string_view data, int timeoutMs) {
    return platform::sendAllWithin(socket, data, timeoutMs).status;
}

bool shutdownSending(platform::Socket& socket) {
    return platform::shutdownSending(socket);
}

}  // namespace mivuno::cast
