#include "media/bridge_feed.h"

#include <utility>

namespace mivuno::media {

bool PipelineHolder::adopt(std::chrono::milliseconds at, std::shared_ptr<SegmentStore> segments) {
    PipelineSetup setup = setup_;
    setup.start = live_ ? std::chrono::milliseconds(0) : at;
    setup.segments = std::move(segments);
    auto made = std::make_shared<Pipeline>(std::move(setup));
    const bool started = made->start();
    pipeline_ = std::move(made);
    start_ = at;
    ++started_;
    changed_.notify_all();
    return started;
}

bool PipelineHolder::running() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ && pipeline_->end() == PipelineEnd::running;
}

bool PipelineHolder::waitForEnd(std::chrono::milliseconds limit) const {
    std::shared_ptr<Pipeline> pipeline;
    {
        std::lock_guard<std::mutex> hold(lock_);
        pipeline = pipeline_;
    }
    return !pipeline || pipeline->waitForEnd(limit);
}

PipelineEnd PipelineHolder::lastEnd() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ ? pipeline_->end() : PipelineEnd::stopped;
}

SourceFailure PipelineHolder::lastFailure() const {
    std::lock_guard<std::mutex> hold(lock_);
    return pipeline_ ? pipeline_->failure() : SourceFailure{};
}

int PipelineHolder::pipelinesStarted() const {
    std::lock_guard<std::mutex> hold(lock_);
    return started_;
}

std::chrono::milliseconds PipelineHolder::startedAt() const {
    std::lock_guard<std::mutex> hold(lock_);
    return start_;
}

void PipelineHolder::startIdleWatch(std::chrono::milliseconds span, IdleSince idleSince,
                                    std::function<void(std::unique_lock<std::mutex>& hold)> onIdle) {
    watcher_ = std::thread([this, span, idleSince = std::move(idleSince), onIdle = std::move(onIdle)] {
        std::unique_lock<std::mutex> hold(lock_);
        while (!ending_) {
            const auto since = idleSince();
            if (!since) {
                changed_.wait(hold);
                continue;
            }
            const auto due = *since + span;
            if (std::chrono::steady_clock::now() < due) {
                changed_.wait_until(hold, due);
                continue;
            }
            onIdle(hold);
        }
    });
}

void PipelineHolder::endIdleWatch() {
    {
        std::lock_guard<std::mutex> hold(lock_);
        ending_ = true;
        changed_.notify_all();
    }
    if (watcher_.joinable()) watcher_.join();
}

// The pipeline ends once no connection has read it for the linger time.
PipelineFeed::PipelineFeed(PipelineSetup setup, bool live, std::optional<std::chrono::milliseconds> duration,
                           std::chrono::milliseconds linger)
    : PipelineHolder(std::move(setup), live), duration_(duration) {
    startIdleWatch(
        linger,
        [this]() -> std::optional<std::chrono::steady_clock::time_point> {
            if (pipeline_ && connections_ == 0 && pipeline_->end() == PipelineEnd::running)
                return lastClosed_;
            return std::nullopt;
        },
        [this](std::unique_lock<std::mutex>& hold) {
            std::shared_ptr<Pipeline> old = pipeline_;
            hold.unlock();
            old->stop();
            hold.lock();
        });
}

PipelineFeed::~PipelineFeed() {
    endIdleWatch();
    std::shared_ptr<Pipeline> last;
    {
        std::lock_guard<std::mutex> hold(lock_);
        last = std::move(pipeline_);
    }
    if (last) last->stop();
}

// The pipeline before is stopped with the lock held (its stop ends the worker's waits on its buffer, and the
// worker never takes the lock), so two restarts at once never leave two pipelines running.
void PipelineFeed::startAt(std::chrono::milliseconds at) {
    if (pipeline_) pipeline_->stop();
    adopt(at);
}

bool PipelineFeed::begin(std::optional<std::chrono::milliseconds> at) {
    std::unique_lock<std::mutex> hold(lock_);
    if (ending_) return false;
    ++connections_;
    // A run that is done but still holds unread output is joined too: after a Seek near the end, the run can
    // finish before the television's GET comes, and the GET wants what it wrote.
    const bool unread = pipeline_ && pipeline_->end() == PipelineEnd::done && pipeline_->unread() > 0;
    const bool ended = !pipeline_ || (pipeline_->end() != PipelineEnd::running && !unread);
    const bool elsewhere = at && !live_ && *at != start_;
    if (ended || elsewhere) startAt(at.value_or(std::chrono::milliseconds(0)));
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
    startAt(at);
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

// The pipeline stops once no playlist or segment was asked for during the idle time.
HlsFeed::HlsFeed(PipelineSetup setup, bool live, std::chrono::milliseconds idle, SegmentLimits limits)
    : PipelineHolder(std::move(setup), live), store_(std::make_shared<SegmentStore>(live, limits)) {
    startIdleWatch(
        idle,
        [this]() -> std::optional<std::chrono::steady_clock::time_point> {
            if (pipeline_ && pipeline_->end() == PipelineEnd::running) return lastRequest_;
            return std::nullopt;
        },
        [this](std::unique_lock<std::mutex>&) {
            pipeline_->stop();
            idleStopped_ = true;
        });
}

HlsFeed::~HlsFeed() {
    endIdleWatch();
    std::lock_guard<std::mutex> hold(lock_);
    if (pipeline_) pipeline_->stop();
    store_->close();
}

// The pipeline before is stopped with the lock held: its worker never takes the lock, and no stop of an old
// pipeline can then close the store after the new one has begun to write it.
bool HlsFeed::startAt(std::chrono::milliseconds at) {
    if (pipeline_) pipeline_->stop();
    store_->restart();
    lastRequest_ = std::chrono::steady_clock::now();
    idleStopped_ = false;
    return adopt(at, store_);
}

bool HlsFeed::start() {
    std::lock_guard<std::mutex> hold(lock_);
    if (ending_) return false;
    if (pipeline_ && pipeline_->end() == PipelineEnd::running) return true;
    return startAt(std::chrono::milliseconds(0));
}

std::optional<std::string> HlsFeed::playlist(std::chrono::milliseconds wait) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (ending_) return std::nullopt;
        lastRequest_ = std::chrono::steady_clock::now();
        // A player back after a pause goes on where it had fetched to, not from the run's start again.
        if (idleStopped_) startAt(live_ ? start_ : start_ + store_->fetchedThrough());
    }
    return store_->playlist(wait);
}

std::shared_ptr<const std::string> HlsFeed::segment(std::uint64_t sequence) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        lastRequest_ = std::chrono::steady_clock::now();
    }
    return store_->segment(sequence);
}

bool HlsFeed::waitForSegment(std::uint64_t sequence, std::chrono::milliseconds limit) const {
    return store_->waitForSegment(sequence, limit);
}

bool HlsFeed::seek(std::chrono::milliseconds at) {
    std::lock_guard<std::mutex> hold(lock_);
    if (live_ || ending_) return false;
    return startAt(at);
}

void HlsFeed::stop() {
    std::lock_guard<std::mutex> hold(lock_);
    idleStopped_ = false;
    if (pipeline_) pipeline_->stop();
}

}  // namespace mivuno::media
