// Reading the test fixtures that sit beside the discovery tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>

namespace mivuno::discovery::testing {

inline std::string fixture(const std::string& name) {
    std::ifstream in(std::string(MIVUNO_TEST_DIR) + "/fixtures/" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace mivuno::discovery::testing
