/*
 * Wraps the system's IPv4 TCP and UDP calls around Socket, which owns one descriptor, and turns
 * errno into small status values. Addresses come in as text, become network-order numbers through
 * parseIpv4 and makeAddress, and go back to text through formatIpv4. A server sets the reuse
 * options before bindTo, then calls listenOn and acceptFrom; localPort has a port to report once
 * the socket is bound. Time-outs live in the socket itself, so a send or receive that runs into
 * one comes back as IoStatus::timeout by way of statusOfErrno. receiveDatagramAt can tell the
 * local address only after enableLocalAddressInfo.
 */
#include "platform/net.h"

#include "platform/deadline.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

namespace mivuno::platform {

// The signal's disposition belongs to the whole process, so setting it once is enough however many
// objects are made. The sends here pass MSG_NOSIGNAL as well, but sendfile has no such flag and
// depends on this.
IgnoreSigpipe::IgnoreSigpipe() {
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

Socket& Socket::operator=(Socket&& other) noexcept {
    // Without this test a self-move would close the descriptor and then take back -1.
    if (this != &other) {
        close();
        fd_ = other.release();
    }
    return *this;
}

// Ownership passes to the caller, who must close the result; this object then holds -1 and its
// close does nothing.
int Socket::release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
}

void Socket::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        // The system may hand the same number to the next open, so a second close must not reach
        // it.
        fd_ = -1;
    }
}

// Ends the connection but keeps the descriptor, so a thread blocked on the socket wakes up while
// the number cannot yet be reused by another open. close is still needed afterwards.
void Socket::shutdownBoth() const {
    if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
}

Socket tcpSocket() {
    // SOCK_CLOEXEC sets the flag in the same step that makes the descriptor, so a program started
    // from another thread at that moment does not inherit it. On failure the Socket holds -1.
    return Socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
}
Socket udpSocket() {
    return Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
}

std::optional<std::uint32_t> parseIpv4(std::string_view text) {
    if (text.empty() || text.size() > 15) return std::nullopt;
    char buf[16] = {};
    text.copy(buf, text.size());
    in_addr addr{};
    if (::inet_pton(AF_INET, buf, &addr) != 1) return std::nullopt;
    return addr.s_addr;
}

std::string formatIpv4(std::uint32_t networkOrder) {
    in_addr addr{};
    addr.s_addr = networkOrder;
    char buf[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &addr, buf, sizeof buf);
    return buf;
}

namespace {

bool makeAddress(const std::string& ip, std::uint16_t port, sockaddr_in& out) {
    out = {};
    out.sin_family = AF_INET;
    out.sin_port = htons(port);
    // An empty ip stands for every local address, which suits a bind; connectTo turns it away
    // before coming here.
    if (ip.empty()) {
        out.sin_addr.s_addr = htonl(INADDR_ANY);
        return true;
    }
    auto parsed = parseIpv4(ip);
    if (!parsed) return false;
    out.sin_addr.s_addr = *parsed;
    return true;
}

bool setTimeout(Socket& socket, int option, int ms) {
    // A zero timeval means no time-out to the system, so ms of 0 or less makes the socket wait
    // without limit. 2500 ms becomes 2 s and 500000 us.
    timeval tv{};
    if (ms > 0) {
        tv.tv_sec = ms / 1000;
        tv.tv_usec = (ms % 1000) * 1000;
    }
    return ::setsockopt(socket.fd(), SOL_SOCKET, option, &tv, sizeof tv) == 0;
}

bool setFlag(Socket& socket, int level, int option, int value) {
    return ::setsockopt(socket.fd(), level, option, &value, sizeof value) == 0;
}

// Must run directly after the failed call, before anything else can change errno. An expired
// SO_RCVTIMEO or SO_SNDTIMEO shows up as EAGAIN, hence timeout.
IoStatus statusOfErrno() {
    if (errno == EAGAIN || errno == EWOULDBLOCK) return IoStatus::timeout;
    if (errno == EPIPE || errno == ECONNRESET || errno == ENOTCONN) return IoStatus::closed;
    return IoStatus::error;
}

}  // namespace

namespace {

ConnectError connectErrorOf(int error) {
    switch (error) {
        case 0:
            return ConnectError::none;
        case ECONNREFUSED:
            return ConnectError::refused;
        case ENETUNREACH:
        case EHOSTUNREACH:
        case EHOSTDOWN:
        case ENETDOWN:
            return ConnectError::unreachable;
        case ETIMEDOUT:
            return ConnectError::timedOut;
        default:
            return ConnectError::other;
    }
}

}  // namespace

// A negative timeoutMs leaves the wait to the system's own limit; otherwise the connect is started
// non-blocking and waited for with pollWithin.
ConnectResult connectTo(Socket& socket, const std::string& ip, std::uint16_t port, int timeoutMs) {
    if (!socket.valid()) return {};
    sockaddr_in addr{};
    if (ip.empty() || !makeAddress(ip, port, addr)) return {};
    if (timeoutMs < 0) {
        int rc;
        do {
            rc = ::connect(socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        } while (rc != 0 && errno == EINTR);
        return {rc == 0 ? ConnectError::none : connectErrorOf(errno)};
    }
    int flags = ::fcntl(socket.fd(), F_GETFL, 0);
    if (flags < 0 || ::fcntl(socket.fd(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
    ConnectResult result;
    if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
        result.error = ConnectError::none;
    } else if (errno != EINPROGRESS) {
        result.error = connectErrorOf(errno);
    } else {
        pollfd pfd{socket.fd(), POLLOUT, 0};
        const int rc = pollWithin(&pfd, 1, timeoutMs);
        if (rc == 0) {
            result.error = ConnectError::timedOut;
        } else if (rc == 1) {
            // Writable means only that the attempt has ended, well or badly. SO_ERROR holds the
            // outcome: 0 maps to none, ECONNREFUSED to refused.
            int err = 0;
            socklen_t len = sizeof err;
            result.error = ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &err, &len) == 0
                               ? connectErrorOf(err)
                               : ConnectError::other;
        }
    }
    ::fcntl(socket.fd(), F_SETFL, flags);
    return result;
}

bool setReceiveTimeout(Socket& socket, int ms) {
    return setTimeout(socket, SO_RCVTIMEO, ms);
}
bool setSendTimeout(Socket& socket, int ms) {
    return setTimeout(socket, SO_SNDTIMEO, ms);
}
bool setReuseAddress(Socket& socket) {
    return setFlag(socket, SOL_SOCKET, SO_REUSEADDR, 1);
}
bool setReusePort(Socket& socket) {
    return setFlag(socket, SOL_SOCKET, SO_REUSEPORT, 1);
}

bool bindTo(Socket& socket, const std::string& ip, std::uint16_t port) {
    sockaddr_in addr{};
    if (!makeAddress(ip == "0.0.0.0" ? std::string() : ip, port, addr)) return false;
    return ::bind(socket.fd(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

bool listenOn(Socket& socket, int backlog) {
    return ::listen(socket.fd(), backlog) == 0;
}

// Tells which port the system picked after a bind to port 0; 0 when the query fails.
std::uint16_t localPort(const Socket& socket) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&addr), &len) != 0) return 0;
    return ntohs(addr.sin_port);
}

Socket acceptFrom(Socket& listener, std::string* peerIp) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    int fd;
    do {
        fd = ::accept4(listener.fd(), reinterpret_cast<sockaddr*>(&addr), &len, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    // peerIp may be null, and is left as it was when the accept fails.
    if (fd >= 0 && peerIp) *peerIp = formatIpv4(addr.sin_addr.s_addr);
    return Socket(fd);
}

// send may take only part of the data, so the loop goes on from what was taken. On failure the
// count still says how much went out: with 3000 of 8000 bytes taken before a time-out, the result
// is timeout and 3000. The socket's time-out bounds each send, not the whole loop.
IoResult sendAll(Socket& socket, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t sent = 0;
    while (sent < size) {
        ssize_t n = ::send(socket.fd(), p + sent, size - sent, MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return {statusOfErrno(), sent};
        }
        sent += static_cast<std::size_t>(n);
    }
    return {IoStatus::ok, sent};
}

IoResult receiveSome(Socket& socket, void* buffer, std::size_t capacity) {
    ssize_t n;
    do {
        n = ::recv(socket.fd(), buffer, capacity, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {statusOfErrno(), 0};
    // Zero bytes from a stream mean that the peer has finished sending, unless no room was
    // offered, when zero is the plain answer.
    if (n == 0 && capacity > 0) return {IoStatus::closed, 0};
    return {IoStatus::ok, static_cast<std::size_t>(n)};
}

IoResult receiveDatagram(Socket& socket, void* buffer, std::size_t capacity, std::string* fromIp,
                         std::uint16_t* fromPort) {
    sockaddr_in addr{};
    socklen_t len = sizeof addr;
    ssize_t n;
    do {
        n = ::recvfrom(socket.fd(), buffer, capacity, MSG_TRUNC, reinterpret_cast<sockaddr*>(&addr), &len);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {statusOfErrno(), 0};
    if (fromIp) *fromIp = formatIpv4(addr.sin_addr.s_addr);
    if (fromPort) *fromPort = ntohs(addr.sin_port);
    // With MSG_TRUNC the real length of the datagram is returned even when it did not fit.
    if (static_cast<std::size_t>(n) > capacity) return {IoStatus::truncated, capacity};
    // An empty datagram is valid and gives ok with 0, unlike the zero of a stream in receiveSome.
    // One of 2000 bytes read into 1500 gives truncated and 1500.
    return {IoStatus::ok, static_cast<std::size_t>(n)};
}

bool sendDatagram(Socket& socket, const void* data, std::size_t size, const std::string& ip,
                  std::uint16_t port) {
    sockaddr_in addr{};
    if (!makeAddress(ip, port, addr)) return false;
    ssize_t n;
    do {
        n = ::sendto(socket.fd(), data, size, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    } while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(size);
}

bool joinMulticastGroup(Socket& socket, const std::string& group, const std::string& interfaceIp) {
    auto g = parseIpv4(group);
    if (!g) return false;
    ip_mreq req{};
    req.imr_multiaddr.s_addr = *g;
    // With no interface named, the system chooses one by its routes.
    req.imr_interface.s_addr = htonl(INADDR_ANY);
    if (!interfaceIp.empty()) {
        auto i = parseIpv4(interfaceIp);
        if (!i) return false;
        req.imr_interface.s_addr = *i;
    }
    return ::setsockopt(socket.fd(), IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req) == 0;
}

bool setMulticastLoop(Socket& socket, bool on) {
    unsigned char v = on ? 1 : 0;
    return ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_LOOP, &v, sizeof v) == 0;
}

bool setMulticastInterface(Socket& socket, const std::string& interfaceIp) {
    auto i = parseIpv4(interfaceIp);
    if (!i) return false;
    in_addr addr{};
    addr.s_addr = *i;
    return ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &addr, sizeof addr) == 0;
}

// Returns what the system reports after the request, not wantBytes. Linux doubles the value for
// its own bookkeeping, so a request for 65536 within the limit reads back as 131072.
std::optional<int> raiseReceiveBuffer(Socket& socket, int wantBytes) {
    // SO_RCVBUF, not SO_RCVBUFFORCE: the system caps the request at its limit (net.core.rmem_max) for every
    // process, so what is granted here is what any user gets.
    setFlag(socket, SOL_SOCKET, SO_RCVBUF, wantBytes);
    int granted = 0;
    socklen_t len = sizeof granted;
    if (::getsockopt(socket.fd(), SOL_SOCKET, SO_RCVBUF, &granted, &len) != 0) return std::nullopt;
    return granted;
}

bool enableLocalAddressInfo(Socket& socket) {
    return setFlag(socket, IPPROTO_IP, IP_PKTINFO, 1);
}

IoResult receiveDatagramAt(Socket& socket, void* buffer, std::size_t capacity, DatagramAddresses& addresses) {
    sockaddr_in from{};
    iovec part{buffer, capacity};
    // Room for one IP_PKTINFO record, aligned because the system's records are read in place as
    // cmsghdr.
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(in_pktinfo))] = {};
    msghdr message{};
    message.msg_name = &from;
    message.msg_namelen = sizeof from;
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
    ssize_t n;
    do {
        n = ::recvmsg(socket.fd(), &message, MSG_TRUNC);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return {statusOfErrno(), 0};
    addresses.fromIp = formatIpv4(from.sin_addr.s_addr);
    addresses.fromPort = ntohs(from.sin_port);
    // Cleared first, so that a datagram without the IP_PKTINFO record does not keep the local
    // address of an earlier one.
    addresses.localIp.clear();
    addresses.interfaceIndex = 0;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != IPPROTO_IP || c->cmsg_type != IP_PKTINFO) continue;
        in_pktinfo info{};
        // Copied out because the data behind CMSG_DATA need not be aligned for in_pktinfo.
        std::memcpy(&info, CMSG_DATA(c), sizeof info);
        // ipi_spec_dst: the destination for a unicast datagram, the interface's address for a group's.
        if (info.ipi_spec_dst.s_addr != 0) addresses.localIp = formatIpv4(info.ipi_spec_dst.s_addr);
        addresses.interfaceIndex = info.ipi_ifindex;
    }
    if (static_cast<std::size_t>(n) > capacity) return {IoStatus::truncated, capacity};
    return {IoStatus::ok, static_cast<std::size_t>(n)};
}

}  // namespace mivuno::platform
