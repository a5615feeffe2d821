// The check of the server's fuzz targets: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace server_fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace server_fuzz
