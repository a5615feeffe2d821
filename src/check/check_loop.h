// The event loop of one check run: every transfer of the run on the calling thread, through one libcurl
// multi handle, until all jobs have results or a stop comes.
#pragma once

#include "check/channel_check.h"

#include <atomic>
#include <mutex>

namespace mivuno::check {

// How another thread ends a running loop: the flag, then a wake-up of the loop's wait.
class LoopControl {
  public:
    void requestStop();
    bool stopRequested() const { return stop_.load(); }
    // The loop's multi handle while it runs (nullptr before and after); requestStop wakes it.
    void attach(void* multi);

  private:
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    void* multi_ = nullptr;
};

struct LoopEnd {
    bool stopped = false;
    CheckProgress progress;
};

LoopEnd runCheckLoop(const std::vector<CheckJob>& jobs, const CheckOptions& options,
                     const CheckCallbacks& callbacks, LoopControl& control);

}  // namespace mivuno::check
