/*
 * Queues byte chunks between threads under one mutex and one condition variable. Writer and reader
 * wait on that same variable for different conditions, so each change wakes all waiters. held_
 * counts the unread bytes, while front_ moves through the oldest chunk so that a short read need
 * not shift its bytes.
 */
#include "media/stream_buffer.h"

#include <algorithm>
#include <cstring>

namespace mivuno::media {

bool StreamBuffer::write(const std::uint8_t* data, std::size_t size) {
    std::unique_lock<std::mutex> hold(lock_);
    while (size > 0) {
        changed_.wait(hold, [&] { return closed_ || held_ < limit_; });
        if (closed_) return false;
        // The wait guarantees some room, so each round makes progress: with a limit of 100 and 70
        // held, a write of 50 queues 30 now and 20 once the reader has made room.
        const std::size_t part = std::min(size, limit_ - held_);
        chunks_.emplace_back(reinterpret_cast<const char*>(data), part);
        held_ += part;
        data += part;
        size -= part;
        changed_.notify_all();
    }
    return true;
}

void StreamBuffer::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    finished_ = true;
    changed_.notify_all();
}

void StreamBuffer::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
}

void StreamBuffer::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    chunks_.clear();
    front_ = 0;
    held_ = 0;
    changed_.notify_all();
}

StreamBuffer::ReadStatus StreamBuffer::read(std::uint8_t* out, std::size_t max,
                                            std::chrono::milliseconds wait, std::size_t& got) {
    got = 0;
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, wait, [&] { return held_ > 0 || finished_ || closed_; });
    while (got < max && !chunks_.empty()) {
        const std::string& chunk = chunks_.front();
        const std::size_t part = std::min(max - got, chunk.size() - front_);
        std::memcpy(out + got, chunk.data() + front_, part);
        got += part;
        front_ += part;
        held_ -= part;
        if (front_ == chunk.size()) {
            chunks_.pop_front();
            front_ = 0;
        }
    }
    if (got > 0) {
        changed_.notify_all();
        return ReadStatus::bytes;
    }
    // Reached only when nothing was copied, so bytes still queued at finish or close are delivered
    // before the end is reported.
    return finished_ || closed_ ? ReadStatus::ended : ReadStatus::waiting;
}

std::size_t StreamBuffer::size() const {
    std::lock_guard<std::mutex> hold(lock_);
    return held_;
}

}  // namespace mivuno::media
