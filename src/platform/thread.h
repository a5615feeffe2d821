// A worker thread that nothing joins.
#pragma once

#include <functional>

namespace mivuno::platform {

// Starts fn on a new detached thread. Returns false when the thread could not be started. An exception that
// escapes fn ends only that thread's work (it is caught and dropped), never the process.
bool startDetached(std::function<void()> fn);

}  // namespace mivuno::platform
