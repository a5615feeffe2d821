/*
 * Runs one check at a time on a worker thread and lets other threads stop it or wait for it. start
 * hands the jobs to runCheckLoop on a new thread; stop reaches that loop through its LoopControl.
 * The mutex guards the running flag, the control and the thread handle, and the worker clears the
 * flag as its last step, after the finished callback.
 */
#include "check/channel_check.h"

#include "check/check_loop.h"

#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace mivuno::check {

struct ChannelCheck::Shared {
    std::mutex mutex;
    std::condition_variable ended;
    bool running = false;
    std::unique_ptr<LoopControl> control;  // the running (or last) run's; replaced by each start
    std::thread thread;
};

ChannelCheck::ChannelCheck() : shared_(std::make_shared<Shared>()) {}

ChannelCheck::~ChannelCheck() {
    stop();
    std::thread thread;
    {
        std::lock_guard<std::mutex> lock(shared_->mutex);
        thread = std::move(shared_->thread);
    }
    // Joined with the mutex free, because the worker needs it to clear running before it can end.
    if (thread.joinable()) thread.join();
}

bool ChannelCheck::start(std::vector<CheckJob> jobs, CheckOptions options, CheckCallbacks callbacks) {
    std::thread previous;
    std::unique_lock<std::mutex> lock(shared_->mutex);
    if (shared_->running) return false;
    previous = std::move(shared_->thread);
    lock.unlock();
    // The last run has ended its loop and its finished callback; its thread is only returning.
    if (previous.joinable()) previous.join();
    lock.lock();
    // The mutex was free during the join, so another caller may have started a run meanwhile.
    if (shared_->running) return false;
    shared_->control = std::make_unique<LoopControl>();
    LoopControl* control = shared_->control.get();
    std::shared_ptr<Shared> shared = shared_;
    try {
        shared_->thread =
            std::thread([shared, control, jobs = std::move(jobs), options, callbacks = std::move(callbacks)] {
                LoopEnd end = runCheckLoop(jobs, options, callbacks, *control);
                // Called without the mutex, so the callback may call stop() or running(); running
                // is still true here, so a start() from it returns false.
                if (callbacks.finished) callbacks.finished(end.stopped, end.progress);
                std::lock_guard<std::mutex> guard(shared->mutex);
                shared->running = false;
                shared->ended.notify_all();
            });
    } catch (const std::system_error&) {
        return false;
    }
    // Set while the mutex is still held, so even a run that ends at once clears the flag after
    // this line, not before.
    shared_->running = true;
    return true;
}

void ChannelCheck::stop() {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    if (shared_->running && shared_->control) shared_->control->requestStop();
}

void ChannelCheck::wait() {
    std::unique_lock<std::mutex> lock(shared_->mutex);
    shared_->ended.wait(lock, [&] { return !shared_->running; });
}

bool ChannelCheck::running() const {
    std::lock_guard<std::mutex> lock(shared_->mutex);
    return shared_->running;
}

}  // namespace mivuno::check
