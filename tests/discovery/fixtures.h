// Reading the test fixtures that sit beside the discovery tests (the kit's loader: a missing file fails the
// test that asked for it).
#pragma once

#include "test_kit.h"

#include <string>

namespace mivuno::discovery::testing {

inline std::string fixture(const std::string& name) {
    return testkit::fixture("fixtures/" + name);
}

}  // namespace mivuno::discovery::testing
