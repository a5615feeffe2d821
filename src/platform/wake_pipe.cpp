/*
 * Opens, signals and empties a non-blocking pipe; both descriptors stay -1 when opening fails,
 * which turns wake(), drain() and the destructor into no-ops.
 */
#include "platform/wake_pipe.h"

#include <fcntl.h>
#include <unistd.h>

namespace mivuno::platform {

WakePipe::WakePipe() {
    int ends[2];
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) == 0) {
        readFd_ = ends[0];
        writeFd_ = ends[1];
    }
}

WakePipe::~WakePipe() {
    if (readFd_ >= 0) ::close(readFd_);
    if (writeFd_ >= 0) ::close(writeFd_);
}

void WakePipe::wake() const {
    if (writeFd_ < 0) return;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(writeFd_, &byte, 1);
}

void WakePipe::drain() const {
    if (readFd_ < 0) return;
    char sink[256];
    // Non-blocking reads end the loop with -1 once the pipe is empty.
    while (::read(readFd_, sink, sizeof sink) > 0) {
    }
}

}  // namespace mivuno::platform
