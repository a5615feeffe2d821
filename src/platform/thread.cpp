#include "platform/thread.h"

#include <chrono>
#include <system_error>
#include <thread>

namespace mivuno::platform {

bool startDetached(std::function<void()> fn) {
    try {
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

std::uint32_t tickCount() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<std::uint32_t>(ms.count());
}

}  // namespace mivuno::platform
