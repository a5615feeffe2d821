// Inside the window layer: a hook that stands in for a modal dialog, set by tests from any thread and read by
// the dialog on the GUI thread.
#pragma once

#include <functional>
#include <mutex>

namespace mivuno::ui::detail {

template <typename Signature>
class DialogHook {
  public:
    void set(std::function<Signature> hook) {
        std::lock_guard<std::mutex> hold(lock_);
        hook_ = std::move(hook);
    }
    // A copy, so the hook may be replaced while it runs.
    std::function<Signature> get() const {
        std::lock_guard<std::mutex> hold(lock_);
        return hook_;
    }

  private:
    mutable std::mutex lock_;
    std::function<Signature> hook_;
};

}  // namespace mivuno::ui::detail
