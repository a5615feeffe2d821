/*
 * Forwards to the platform's socket functions; of what a send reports, only the status reaches the
 * caller.
 */
#include "cast/device_connection.h"

#include "platform/socket_io.h"

namespace mivuno::cast {

platform::IoStatus sendWithin(platform::Socket& socket, std::string_view data, int timeoutMs) {
    return platform::sendAllWithin(socket, data, timeoutMs).status;
}

bool shutdownSending(platform::Socket& socket) {
    return platform::shutdownSending(socket);
}

}  // namespace mivuno::cast
