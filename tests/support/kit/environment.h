// What a test may ask of the machine it runs on: whether it runs under CI, whether a program is installed,
// and the bytes of a file. Plain functions without GoogleTest, so that the benchmarks can use them too; the
// test forms that skip or fail are in test_kit.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace mivuno::testkit {

// True when the environment says CI=true or CI=1: a missing peer or tool then fails a test instead of
// skipping it, so that a missing install step cannot pass green.
bool underCi();

// True when name is an executable file in one of PATH's folders.
bool haveProgram(const std::string& name);

// A TCP port that nothing on 127.0.0.1 listens on right now (bound and let go), for a server told to use a
// fixed port; 0 when none could be had.
std::uint16_t freeLoopbackPort();

// The whole content of a file, or nullopt when it cannot be opened or read.
std::optional<std::string> readFile(const std::string& path);

}  // namespace mivuno::testkit
