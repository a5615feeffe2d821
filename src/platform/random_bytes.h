// Random bytes from the operating system's random source, for secrets such as the remote page's token.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace mivuno::platform {

// count bytes from the kernel's random source (getrandom, which waits only until the source has been seeded
// once after boot); nullopt when the system does not give them.
std::optional<std::string> randomBytes(std::size_t count);

}  // namespace mivuno::platform
