// The check of the discovery fuzz targets: a broken invariant aborts, so libFuzzer keeps the input.
#pragma once

#include <cstdlib>

namespace discovery_fuzz {

inline void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace discovery_fuzz
