// Waits on observables that signal no event of their own: a count kept by another thread, a file, the state
// of a thread in the kernel. Each wait is bounded; none stands in for the event it waits for.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace mivuno::testkit {

// Checks condition about every millisecond until it holds or timeoutMs passes; true when it held.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs);

// The calling thread's id in the kernel, for threadAsleep.
int kernelThreadId();

// What the kernel says of a thread of this process in /proc/self/task/ID/stat; none once it has left the
// table.
struct ThreadStat {
    char state = 0;           // R running, S or D asleep in a blocking call, Z ...
    unsigned long flags = 0;  // the kernel's PF_ flags (PF_EXITING 0x4: it is ending)
};
std::optional<ThreadStat> threadStat(int tid);

// True when the thread of this process with that kernel id sleeps in a blocking call (state S or D): it
// waits on a socket, a condition or a lock, not running. False once it has ended.
bool threadAsleep(int tid);

// The connections waiting to be accepted by the IPv4 TCP listener of this network namespace on port (the
// accept queue, from /proc/net/tcp); -1 when no socket listens there.
int listenBacklog(std::uint16_t port);

// The sockets of this network namespace that have joined the IPv4 multicast group ("A.B.C.D") on the
// interface named device (from /proc/net/igmp); 0 when none has.
int multicastMembers(const std::string& device, const std::string& group);

}  // namespace mivuno::testkit
