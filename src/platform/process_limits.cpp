/*
 * Reads the soft descriptor limit with getrlimit; a failed call and an unlimited setting both give
 * nullopt.
 */
#include "platform/process_limits.h"

#include <sys/resource.h>

namespace mivuno::platform {

std::optional<std::uint64_t> openDescriptorLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

}  // namespace mivuno::platform
