#include "media/bridge_feed.h"

#include <utility>

namespace mivuno::media {

PipelineFeed::PipelineFeed(PipelineSpec spec, bool live, std::optional<std::chrono::milliseconds> duration,
                           std::chrono::milliseconds linger)
    : spec_(std::move(spec)), live_(live), duration_(duration), linger_(linger) {
    watcher_ = std::thread([this] { watch(); });
}

PipelineFeed::~PipelineFeed() {
    std::shared_ptr<Pipeline> last;
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
        last = std::move(pipeline_);
        changed_.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
    if (last) last->stop();
}

void PipelineFeed::startAt(std::chrono::milliseconds at, std::unique_lock<std::mutex>& hold) {
    std::shared_ptr<Pipeline> old = std::move(pipeline_);
    if (old) {
        hold.unlock();  // the old one's worker may be waiting on its buffer: stop it without the lock
        old->stop();
        hold.lock();
    }
    PipelineSpec spec = spec_;
    spec.start = live_ ? std::chrono::milliseconds(0) : at;
    auto made = std::make_shared<Pipeline>(std::move(spec));
    made->start();
    pipeline_ = std::move(made);
    start_ = at;
    ++started_;
    changed_.notify_all();
}

bool PipelineFeed::begin(std::optional<std::chrono::milliseconds> at) {
    std::unique_lock<std::mutex> hold(lock_);
    if (ending_) return false;
    ++connections_;
    const bool ended = !pipeline_ || pipeline_->end() != PipelineEnd::running;
    const bool elsewhere = at && !live_ && *at != start_;
    if (ended || elsewhere) startAt(at.value_or(std::chrono::milliseconds(0)), hold);
    return true;
}

server::BridgeFeed::Read PipelineFeed::read(std::uint8_t* out, std::size_t max,
                                            std::chrono::milliseconds wait, std::size_t& got) {
    std::shared_ptr<Pipeline> pipeline;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pipeline = pipeline_;
    }
    got = 0;
    if (!pipeline) return Read::ended;
    switch (pipeline->read(out, max, wait, got)) {
        case StreamBuffer::ReadStatus::bytes:
            return Read::bytes;
        case StreamBuffer::ReadStatus::waiting:
            return Read::waiting;
        case StreamBuffer::ReadStatus::ended:
            break;
    }
    return Read::ended;
}

void PipelineFeed::connectionClosed() {
    std::lock_guard<std::mutex> hold(lock_);
    if (connections_ > 0) --connections_;
    lastClosed_ = std::chrono::steady_clock::now();
    changed_.notify_all();
}

bool PipelineFeed::seek(std::chrono::milliseconds at) {
    std::unique_lock<std::mutex> hold(lock_);
    if (live_ || ending_) return false;
    // A television that reconnects after the seek joins the new pipeline: without a connection, it lingers
    // from the seek on.
    if (connections_ == 0) lastClosed_ = std::chrono::steady_clock::now();
    startAt(at, hold);
    return true;
}

void PipelineFeed::stop() {
    std::shared_ptr<Pipeline> old;
    {
        std::lock_guard<std::mutex> hold(lock_);
        old = pipeline_;
    }
    if (old) old->stop();
}

bool PipelineFeed::running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ && pipeline_->end() == PipelineEnd::running;
}

bool PipelineFeed::waitForEnd(std::chrono::milliseconds limit) const {
    std::shared_ptr<Pipeline> pipeline;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pipeline = pipeline_;
    }
    return !pipeline || pipeline->waitForEnd(limit);
}

PipelineEnd PipelineFeed::lastEnd() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ ? pipeline_->end() : PipelineEnd::stopped;
}

std::string PipelineFeed::lastError() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ ? pipeline_->error() : std::string();
}

int PipelineFeed::pipelinesStarted() const {
    std::lock_guard<std::mutex> hold(lock_);
    return started_;
}

std::chrono::milliseconds PipelineFeed::startedAt() const {
    std::lock_guard<std::mutex> hold(lock_);
    return start_;
}

// Ends the pipeline once no connection has read it for the linger time.
void PipelineFeed::watch() {
    std::unique_lock<std::mutex> hold(lock_);
    while (!ending_) {
        const bool idle = pipeline_ && connections_ == 0 && pipeline_->end() == PipelineEnd::running;
        if (!idle) {
            changed_.wait(hold);
            continue;
        }
        const auto due = lastClosed_ + linger_;
        if (std::chrono::steady_clock::now() < due) {
            changed_.wait_until(hold, due);
            continue;
        }
        std::shared_ptr<Pipeline> old = pipeline_;
        hold.unlock();
        old->stop();
        hold.lock();
    }
}

}  // namespace mivuno::media
