/*
 * Bounds waits and sends on a socket by a time limit. The waiting goes through pollOne;
 * sendAllWithin sends without blocking and polls only when the system takes no more bytes. The
 * socket is only borrowed and is not closed here.
 */
#include "platform/socket_io.h"

#include "platform/deadline.h"

#include <poll.h>
#include <sys/socket.h>
#include <cerrno>
#include <chrono>

namespace mivuno::platform {

namespace {
using Clock = std::chrono::steady_clock;

// poll() on one descriptor for the given events, restarted after a signal within the same deadline.
int pollOne(int fd, short events, int timeoutMs, short* revents) {
    pollfd p{fd, events, 0};
    const int rc = pollWithin(&p, 1, timeoutMs);
    if (revents) *revents = p.revents;
    return rc;
}
}  // namespace

WaitStatus waitReadable(const Socket& socket, int timeoutMs) {
    if (!socket.valid()) return WaitStatus::error;
    short revents = 0;
    const int rc = pollOne(socket.fd(), POLLIN, timeoutMs, &revents);
    // A bad descriptor shows up as POLLNVAL with a positive rc, so it needs its own test; a
    // hang-up or socket error counts as ready.
    if (rc < 0 || (revents & POLLNVAL)) return WaitStatus::error;
    return rc == 0 ? WaitStatus::timeout : WaitStatus::ready;
}

IoResult sendAllWithin(Socket& socket, std::string_view data, int timeoutMs) {
    IoResult result{IoStatus::ok, 0};
    if (!socket.valid()) return {IoStatus::error, 0};
    // A negative time counts as 0 here, not as no limit: what the system takes at once goes out,
    // then the result is timeout.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    while (result.bytes < data.size()) {
        // MSG_DONTWAIT makes a full send buffer give EAGAIN even on a blocking socket, so that the
        // only wait is the poll below, which the deadline bounds.
        const ssize_t n = ::send(socket.fd(), data.data() + result.bytes, data.size() - result.bytes,
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            result.bytes += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result.status = (errno == EPIPE || errno == ECONNRESET) ? IoStatus::closed : IoStatus::error;
            return result;
        }
        // One deadline covers the whole loop: with 1000 ms given and 300 spent waiting, the next
        // poll gets about 700.
        const int left = msLeft(deadline);
        if (left == 0) {
            result.status = IoStatus::timeout;
            return result;
        }
        short revents = 0;
        const int rc = pollOne(socket.fd(), POLLOUT, left, &revents);
        if (rc < 0) {
            result.status = IoStatus::error;
            return result;
        }
        // When POLLOUT is set as well, the loop goes back to send, whose errno then decides the
        // status. A poll that timed out also goes round once more.
        if (rc > 0 && (revents & (POLLERR | POLLHUP)) && !(revents & POLLOUT)) {
            result.status = IoStatus::closed;
            return result;
        }
    }
    return result;
}

bool peerStillOpen(const Socket& socket) {
    if (!socket.valid()) return false;
    short revents = 0;
    if (pollOne(socket.fd(), static_cast<short>(POLLIN | POLLRDHUP), 0, &revents) < 0) return false;
    // Readable means the peer closed (a read would return 0), reset, or sent bytes no request asked for; in
    // each case the next request does not belong on this connection.
    return (revents & (POLLIN | POLLRDHUP | POLLHUP | POLLERR | POLLNVAL)) == 0;
}

bool shutdownSending(const Socket& socket) {
    return socket.valid() && ::shutdown(socket.fd(), SHUT_WR) == 0;
}

}  // namespace mivuno::platform
