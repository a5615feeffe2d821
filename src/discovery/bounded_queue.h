// A queue between one thread that must never wait (a receive loop) and one that does the slow work: push
// never blocks and refuses once the queue holds its limit; pop waits until an item comes or the queue is
// closed and empty.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>

namespace mivuno::discovery {

template <typename T>
class BoundedQueue {
  public:
    explicit BoundedQueue(std::size_t limit) : limit_(limit) {}

    // False (the item is dropped and counted) when the queue is full or closed.
    bool push(T item) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (closed_ || items_.size() >= limit_) {
                ++dropped_;
                return false;
            }
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
        return true;
    }

    // The oldest item; waits for one. nullopt once the queue is closed and every item has been taken.
    std::optional<T> pop() {
        std::unique_lock<std::mutex> hold(lock_);
        ready_.wait(hold, [this] { return closed_ || !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

    // No more pushes; pop hands out what is left, then nullopt.
    void close() {
        {
            std::lock_guard<std::mutex> hold(lock_);
            closed_ = true;
        }
        ready_.notify_all();
    }

    std::size_t dropped() const {
        std::lock_guard<std::mutex> hold(lock_);
        return dropped_;
    }

  private:
    const std::size_t limit_;
    mutable std::mutex lock_;
    std::condition_variable ready_;
    std::deque<T> items_;
    std::size_t dropped_ = 0;
    bool closed_ = false;
};

}  // namespace mivuno::discovery
