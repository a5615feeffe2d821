// A queue of work items and the one thread that owns and drains it. Every worker of the program (a device's
// playback session, the channel check's delivery, the list saver, discovery's description fetches) is one of
// these instead of its own mutex, condition variable and container:
// - post() never blocks: it refuses an item once the queue holds its limit or is closed;
// - postReplacing() puts an item in place of a waiting one that the caller's test picks (a newer seek for an
//   older one, the newest list for a list not yet written), so a slow consumer never works through stale
//   items;
// - the thread takes items one by one in order; between items it may wake on a period of its own (a poll);
// - stop() closes the queue, drops what still waits, tells the handler through its stop token and joins the
//   thread. A handler inside a network call is expected to give up at the token or at its own deadline.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace mivuno::platform {

// What a handler asks to learn whether it should give up early (any thread may read it).
class StopToken {
  public:
    bool requested() const { return stop_.load(); }

  private:
    template <typename T>
    friend class WorkQueue;
    std::atomic<bool> stop_{false};
};

template <typename T>
class WorkQueue {
  public:
    // Called on the worker thread for each item, in order.
    using Handler = std::function<void(T& item, const StopToken& stop)>;
    // Called on the worker thread when period has passed without an item (never while an item is handled).
    using Idle = std::function<void(const StopToken& stop)>;

    // Starts the thread. limit bounds the waiting items (not the one being handled).
    explicit WorkQueue(std::size_t limit, Handler handler, Idle idle = {},
                       std::chrono::milliseconds period = std::chrono::milliseconds::zero())
        : limit_(limit), handler_(std::move(handler)), idle_(std::move(idle)), period_(period) {
        thread_ = std::thread([this] { run(); });
    }

    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;
    ~WorkQueue() { stop(); }

    // False (the item is dropped and counted) when the queue is full or closed.
    bool post(T item) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_ || items_.size() >= limit_) {
                ++dropped_;
                return false;
            }
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
        return true;
    }

    // Replaces the newest waiting item for which replaces(waiting) holds; otherwise posts item. False only
    // when the queue is closed, or full with nothing to replace.
    template <typename Pred>
    bool postReplacing(T item, Pred replaces) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_) {
                ++dropped_;
                return false;
            }
            for (auto it = items_.rbegin(); it != items_.rend(); ++it) {
                if (replaces(static_cast<const T&>(*it))) {
                    *it = std::move(item);
                    changed_.notify_all();
                    return true;
                }
            }
            if (items_.size() >= limit_) {
                ++dropped_;
                return false;
            }
            items_.push_back(std::move(item));
        }
        changed_.notify_all();
        return true;
    }

    // Waits until every item posted so far has been handled, or the queue was stopped. Not on the worker.
    void drain() {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return (items_.empty() && !busy_) || finished_; });
    }

    // True while an item waits or is being handled (any thread).
    bool busy() const {
        std::lock_guard<std::mutex> hold(lock_);
        return !items_.empty() || busy_;
    }

    // No more items; the waiting ones are handled first, then the thread ends. Does not wait.
    void close() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        changed_.notify_all();
    }

    // Closes the queue, drops the waiting items, sets the stop token and joins the thread. Idempotent; must
    // not be called from the worker thread itself.
    void stop() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
            items_.clear();
            token_.stop_.store(true);
        }
        changed_.notify_all();
        if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
    }

    std::size_t dropped() const {
        std::lock_guard<std::mutex> hold(lock_);
        return dropped_;
    }

  private:
    void run() {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            if (token_.requested()) break;
            if (items_.empty()) {
                if (closed_) break;
                bool woke;
                if (period_ > std::chrono::milliseconds::zero() && idle_) {
                    woke = changed_.wait_for(hold, period_, [this] { return closed_ || !items_.empty(); });
                } else {
                    changed_.wait(hold, [this] { return closed_ || !items_.empty(); });
                    woke = true;
                }
                if (!woke) {
                    busy_ = true;
                    hold.unlock();
                    runGuarded([this] { idle_(token_); });
                    hold.lock();
                    busy_ = false;
                    changed_.notify_all();
                }
                continue;
            }
            T item = std::move(items_.front());
            items_.pop_front();
            busy_ = true;
            hold.unlock();
            runGuarded([this, &item] { handler_(item, token_); });
            hold.lock();
            busy_ = false;
            changed_.notify_all();
        }
        finished_ = true;
        changed_.notify_all();
    }

    // An exception that escapes a handler ends that item's work only, never the process.
    template <typename F>
    static void runGuarded(F&& f) {
        try {
            f();
        } catch (...) {
        }
    }

    const std::size_t limit_;
    Handler handler_;
    Idle idle_;
    const std::chrono::milliseconds period_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<T> items_;      // guarded by lock_
    std::size_t dropped_ = 0;  // guarded by lock_
    bool closed_ = false;      // guarded by lock_
    bool busy_ = false;        // guarded by lock_
    bool finished_ = false;    // guarded by lock_
    StopToken token_;
    std::thread thread_;  // last: started after every member above exists
};

}  // namespace mivuno::platform
