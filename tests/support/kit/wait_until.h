// Waits on observables that signal no event of their own: a count kept by another thread, a file, the state
// of a thread in the kernel. Each wait is bounded; none stands in for the event it waits for.
#pragma once

#include <functional>

namespace mivuno::testkit {

// Checks condition about every millisecond until it holds or timeoutMs passes; true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// The calling thread's id in the kernel, for threadAsleep.
int kernelThreadId();

// True when the thread of this process with that kernel id sleeps in a blocking call (state S or D in
// /proc/self/task/ID/stat): it waits on a socket, a condition or a lock, not running. False once it has
// ended.
bool threadAsleep(int tid);

}  // namespace mivuno::testkit
