// When a Search sends its queries: each (the M-SEARCH, the mDNS questions) goes out three times, so that a
// datagram lost on a lossy network costs one of them, not the device until the next Search.
#pragma once

#include <array>

namespace mivuno::discovery {

inline constexpr int kQuerySends = 3;

// The milliseconds after the start of a window of windowMs at which the three sends go: 0, 1000 and 2500 on
// a window of at least 3 s (repeats spread over seconds, as senders of queries over UDP are asked to do,
// with half a second for the answers to the last); a shorter window takes the same pattern scaled to it.
std::array<int, kQuerySends> querySendTimesMs(int windowMs);

}  // namespace mivuno::discovery
