// Waits bounded by a deadline on the steady clock: the milliseconds left until it, and a poll() that a signal
// does not end early nor lengthen.
#pragma once

#include <chrono>
#include <cstddef>

struct pollfd;

namespace mivuno::platform {

// The whole milliseconds from now until deadline, as the waits of the system take them; 0 once it has passed.
inline int msLeft(std::chrono::steady_clock::time_point deadline) {
    using std::chrono::duration_cast, std::chrono::milliseconds, std::chrono::steady_clock;
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(left);
}

// poll() on count descriptors for up to timeoutMs in all (< 0 waits without limit), restarted after a signal
// with the time that is left. Returns what poll() returns: the number of ready descriptors, 0 on a time-out,
// -1 on a failure (errno says which).
int pollWithin(pollfd* fds, std::size_t count, int timeoutMs);

}  // namespace mivuno::platform
