/*
 * Builds a listening TCP socket from the helpers in net and accepts one connection per call.
 * Unlike acceptFrom, the accept here hands an interrupted wait back to the caller instead of
 * repeating it.
 */
#include "platform/listener.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <cerrno>

namespace mivuno::platform {

ListeningSocket listenTcp(const std::string& ip, std::uint16_t port, int acceptTimeoutMs) {
    ListeningSocket made;
    Socket socket = tcpSocket();
    if (!socket.valid()) return made;
    setReuseAddress(socket);
    if (acceptTimeoutMs > 0) {
        setReceiveTimeout(socket, acceptTimeoutMs);
        setSendTimeout(socket, acceptTimeoutMs);
    }
    if (!bindTo(socket, ip, port)) return made;
    // The port is read back after the bind because the system picks it when port is 0. A 0 here
    // means the lookup failed, and made is still untouched, so the caller gets a result that is
    // not ok.
    const std::uint16_t bound = localPort(socket);
    if (bound == 0 || !listenOn(socket, SOMAXCONN)) return made;
    made.socket = std::move(socket);
    made.port = bound;
    return made;
}

AcceptedConnection acceptConnection(Socket& listener) {
    AcceptedConnection got;
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    const int fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    if (fd < 0) {
        got.status = (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? AcceptStatus::timeout
                                                                                 : AcceptStatus::failed;
        return got;
    }
    got.status = AcceptStatus::accepted;
    got.socket = Socket(fd);
    got.peerIp = formatIpv4(addr.sin_addr.s_addr);
    return got;
}

}  // namespace mivuno::platform
