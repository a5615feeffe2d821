// The bounded hand-over between a pipeline's worker (the writer) and the connection that sends its output
// (the reader): the writer waits while the buffer holds its limit, so a slow reader slows the reading of the
// source; the reader waits, bounded, for bytes. Either side may end it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>

namespace mivuno::media {

class StreamBuffer {
  public:
    explicit StreamBuffer(std::size_t limit) : limit_(limit) {}

    // Appends the bytes, waiting while the buffer is full; false once the buffer is closed (nothing kept).
    bool write(const std::uint8_t* data, std::size_t size);
    // The writer is done: the reader gets what is left, then the end.
    void finish();
    // The reader is gone or the pipeline stops: the writer's waits end at once, its writes are refused.
    void close();

    enum class ReadStatus { bytes, waiting, ended };
    // Takes up to max bytes, waiting up to wait for the first; ended once finished (or closed) and empty.
    ReadStatus read(std::uint8_t* out, std::size_t max, std::chrono::milliseconds wait, std::size_t& got);
    // Drops what is held (a restart at another time: the reader must not get the old position's bytes).
    void clear();

    std::size_t size() const;
    std::size_t limit() const { return limit_; }

  private:
    const std::size_t limit_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::deque<std::string> chunks_;
    std::size_t front_ = 0;  // bytes of chunks_.front() already read
    std::size_t held_ = 0;   // bytes held, counted without front_
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace mivuno::media
