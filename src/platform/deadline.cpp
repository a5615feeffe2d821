/*
 * Fixes the deadline once at entry, so signals cannot stretch the wait: of 1000 ms, a signal after
 * 300 leaves about 700.
 */
#include "platform/deadline.h"

#include <poll.h>
#include <cerrno>

namespace mivuno::platform {

int pollWithin(pollfd* fds, std::size_t count, int timeoutMs) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        const int rc = ::poll(fds, static_cast<nfds_t>(count), timeoutMs < 0 ? -1 : msLeft(deadline));
        if (rc < 0 && errno == EINTR) continue;
        return rc;
    }
}

}  // namespace mivuno::platform
