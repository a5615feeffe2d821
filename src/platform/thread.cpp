/*
 * Runs a function on a detached std::thread and turns a std::system_error at the start into false.
 */
#include "platform/thread.h"

#include <system_error>
#include <thread>

namespace mivuno::platform {

bool startDetached(std::function<void()> fn) {
    try {
        // The thread owns fn, which therefore outlives this call.
        std::thread([f = std::move(fn)]() mutable {
            try {
                f();
            } catch (...) {
            }
        }).detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

}  // namespace mivuno::platform
