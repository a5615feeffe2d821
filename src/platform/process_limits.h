// What the system allows this process: the number of descriptors it may hold open at once.
#pragma once

#include <cstdint>
#include <optional>

namespace mivuno::platform {

// The soft limit on open descriptors (what `ulimit -n` shows); nullopt when there is none or the system does
// not tell.
std::optional<std::uint64_t> openDescriptorLimit();

}  // namespace mivuno::platform
