/*
 * Asks getsockname for the socket's local address; an invalid socket, a failed call or another
 * address family gives an empty string.
 */
#include "platform/socket_name.h"

#include <netinet/in.h>
#include <sys/socket.h>

namespace mivuno::platform {

std::string localIpv4(const Socket& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (!socket.valid() || ::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0 ||
        addr.sin_family != AF_INET)
        return {};
    return formatIpv4(addr.sin_addr.s_addr);
}

}  // namespace mivuno::platform
