// Thin POSIX socket layer: an owning socket handle, IPv4 TCP and UDP helpers with time-outs in milliseconds.
// Sends never raise SIGPIPE; a datagram larger than the receive buffer is reported as a failed receive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct sockaddr_in;

namespace mivuno::platform {

// Makes the process ignore SIGPIPE, once, at its first construction: sendfile and a few other calls have no
// MSG_NOSIGNAL, so a peer that has gone must give an error, not a signal. Every user of sockets holds one.
class IgnoreSigpipe {
  public:
    IgnoreSigpipe();
    ~IgnoreSigpipe() = default;
    IgnoreSigpipe(const IgnoreSigpipe&) = delete;
    IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;
};

// Owns one socket descriptor; closes it on destruction.
class Socket {
  public:
    Socket() = default;
    explicit Socket(int fd) : fd_(fd) {}
    ~Socket() { close(); }
    Socket(Socket&& other) noexcept : fd_(other.release()) {}
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    int fd() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void close();
    // Ends both directions; a thread blocked in a receive or send on this socket wakes up. Safe from any
    // thread while the socket stays open.
    void shutdownBoth() const;

  private:
    int fd_ = -1;
};

enum class IoStatus { ok, closed, timeout, error, truncated };

struct IoResult {
    IoStatus status = IoStatus::error;
    std::size_t bytes = 0;
    bool ok() const { return status == IoStatus::ok; }
};

Socket tcpSocket();
Socket udpSocket();

// Parses a dotted IPv4 address ("192.168.1.7"); returns it in network byte order.
std::optional<std::uint32_t> parseIpv4(std::string_view text);
std::string formatIpv4(std::uint32_t networkOrder);

// How a connect ended, as the system tells it: refused (nothing listens there, or a firewall rejects),
// unreachable (no route to the host or its network, or no answer to ARP), timedOut (no answer within the
// time), other (no socket, not a dotted IPv4 address, any other error).
enum class ConnectError { none, refused, unreachable, timedOut, other };

struct ConnectResult {
    ConnectError error = ConnectError::other;
    explicit operator bool() const { return error == ConnectError::none; }
};

// Connects to ip:port. timeoutMs < 0 blocks without limit (the system's own time-out then applies).
ConnectResult connectTo(Socket& socket, const std::string& ip, std::uint16_t port, int timeoutMs);

// 0 means no time-out.
bool setReceiveTimeout(Socket& socket, int ms);
bool setSendTimeout(Socket& socket, int ms);
bool setReuseAddress(Socket& socket);
bool setReusePort(Socket& socket);

// Binds to ip:port ("" or "0.0.0.0" for any address; port 0 for an ephemeral one).
bool bindTo(Socket& socket, const std::string& ip, std::uint16_t port);
bool listenOn(Socket& socket, int backlog);
// The local port the socket is bound to, or 0.
std::uint16_t localPort(const Socket& socket);
// Accepts one connection; the peer's dotted address goes to peerIp when given. An invalid socket on failure.
Socket acceptFrom(Socket& listener, std::string* peerIp = nullptr);

// Sends every byte (looping over partial sends). closed when the peer has gone, timeout after a send
// time-out.
IoResult sendAll(Socket& socket, const void* data, std::size_t size);
inline IoResult sendAll(Socket& socket, std::string_view data) {
    return sendAll(socket, data.data(), data.size());
}
// One receive of at most capacity bytes. closed when the peer has closed (0 bytes).
IoResult receiveSome(Socket& socket, void* buffer, std::size_t capacity);

// UDP. A datagram longer than capacity is a failed receive (status truncated, nothing usable).
IoResult receiveDatagram(Socket& socket, void* buffer, std::size_t capacity, std::string* fromIp = nullptr,
                         std::uint16_t* fromPort = nullptr);
bool sendDatagram(Socket& socket, const void* data, std::size_t size, const std::string& ip,
                  std::uint16_t port);
// Joins a multicast group on the interface with the given address ("" for the system's choice).
bool joinMulticastGroup(Socket& socket, const std::string& group, const std::string& interfaceIp = "");
bool setMulticastLoop(Socket& socket, bool on);
// Multicast this socket sends from now on leaves through the interface with the given address.
bool setMulticastInterface(Socket& socket, const std::string& interfaceIp);

// Asks for a receive buffer of wantBytes (capped by the system's limit for unprivileged processes, never
// forced past it) and returns the size the system granted, as it reports it; nullopt when it cannot be read.
std::optional<int> raiseReceiveBuffer(Socket& socket, int wantBytes);

// Makes each received datagram carry the local address it arrived at (see receiveDatagramAt).
bool enableLocalAddressInfo(Socket& socket);

// Where a datagram came from and where it arrived. localIp is the address the sender sent to when that was
// one of ours, or, for multicast and broadcast, the address of the interface it came in on; empty when the
// socket was not set up with enableLocalAddressInfo. interfaceIndex is 0 when unknown.
struct DatagramAddresses {
    std::string fromIp;
    std::uint16_t fromPort = 0;
    std::string localIp;
    int interfaceIndex = 0;
};
// As receiveDatagram, with the addresses of the datagram.
IoResult receiveDatagramAt(Socket& socket, void* buffer, std::size_t capacity, DatagramAddresses& addresses);

}  // namespace mivuno::platform
