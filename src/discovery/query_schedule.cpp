/*
 * Scales a fixed pattern of send offsets down to windows shorter than 3000 ms.
 */
#include "discovery/query_schedule.h"

#include <algorithm>
#include <cstdint>

namespace mivuno::discovery {

std::array<int, kQuerySends> querySendTimesMs(int windowMs) {
    constexpr std::array<int, kQuerySends> kTimes = {0, 1000, 2500};
    constexpr int kFullWindowMs = 3000;
    if (windowMs >= kFullWindowMs) return kTimes;
    std::array<int, kQuerySends> out{};
    const std::int64_t window = std::max(windowMs, 0);
    // A 1500 ms window gives 0, 500 and 1250; zero or less gives all zeros.
    for (int i = 0; i < kQuerySends; ++i) out[i] = static_cast<int>(kTimes[i] * window / kFullWindowMs);
    return out;
}

}  // namespace mivuno::discovery
