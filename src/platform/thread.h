// Worker threads and the millisecond tick.
#pragma once

#include <cstdint>
#include <functional>

namespace mivuno::platform {

// Starts fn on a new detached thread. Returns false when the thread could not be started. An exception that
// escapes fn ends only that thread's work (it is caught and dropped), never the process.
bool startDetached(std::function<void()> fn);

// Milliseconds of a steady clock, as 32 bits that wrap around after about 49.7 days; compare with
// unsigned subtraction: (tickCount() - start) >= limit.
std::uint32_t tickCount();

}  // namespace mivuno::platform
