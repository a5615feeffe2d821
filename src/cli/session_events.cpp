/*
 * One mutex and one condition variable serve both the queue of events and the single task slot,
 * which next() empties first.
 */
#include "cli/session_events.h"

namespace mivuno::cli {

session::SessionView SessionEvents::view() {
    return [this](const session::SessionEvent& event) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(event);
        }
        changed_.notify_all();
    };
}

session::SessionEvent SessionEvents::next() {
    std::unique_lock<std::mutex> hold(lock_);
    for (;;) {
        changed_.wait(hold, [this] { return task_ || !events_.empty(); });
        // The task runs with lock_ held, so it must not itself deliver an event or ask for another
        // task.
        if (task_) {
            (*task_)();
            task_ = nullptr;
            changed_.notify_all();
            continue;
        }
        session::SessionEvent event = std::move(events_.front());
        events_.pop_front();
        return event;
    }
}

void SessionEvents::runOnWaitingThread(const std::function<void()>& task) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait(hold, [this] { return task_ == nullptr; });
    task_ = &task;
    changed_.notify_all();
    // Compares addresses, not null: another caller may already have refilled the slot.
    changed_.wait(hold, [this, &task] { return task_ != &task; });
}

}  // namespace mivuno::cli
