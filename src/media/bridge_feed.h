// A session's bridge stream made by a pipeline, in the two forms the media server serves: PipelineFeed, one
// continuous MPEG-TS under the session's path (for a television), and HlsFeed, a live HLS playlist of MPEG-TS
// segments held in memory (for a web player such as a Cast receiver). Never two pipelines of a feed run at
// once; a session controls either through BridgeControl.
#pragma once

#include "media/hls_segments.h"
#include "media/pipeline.h"
#include "server/bridge_stream.h"
#include "server/segment_feed.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace mivuno::media {

// What a session does with its bridge, whichever form the feed has.
class BridgeControl {
  public:
    virtual ~BridgeControl() = default;
    virtual bool live() const = 0;
    virtual bool transcoded() const = 0;
    // Restarts the running pipeline at a time of the source (a Seek of the session); false for a live source.
    virtual bool seek(std::chrono::milliseconds at) = 0;
    // Ends the pipeline (Stop, a new push, the program's exit).
    virtual void stop() = 0;
    virtual bool running() const = 0;  // a pipeline exists and has not ended
    // Waits up to limit for the latest pipeline to end; true once it has (or when there is none).
    virtual bool waitForEnd(std::chrono::milliseconds limit) const = 0;
    virtual PipelineEnd lastEnd() const = 0;  // how the latest pipeline ended (running while it runs)
    // Why the latest pipeline ended early (silent, httpStatus 404, ...); none while it runs or when done.
    virtual SourceFailure lastFailure() const = 0;
    virtual int pipelinesStarted() const = 0;  // pipelines made so far (for the session's log)
    // The time of the source the latest pipeline started at.
    virtual std::chrono::milliseconds startedAt() const = 0;
};

// The latest pipeline of a feed and what a session reads of it.
class PipelineHolder : public BridgeControl {
  public:
    // setup: what every pipeline of the feed reads and does (its start is set by each restart); live as the
    // probe found it.
    PipelineHolder(PipelineSetup setup, bool live) : setup_(std::move(setup)), live_(live) {}

    bool running() const override;
    bool waitForEnd(std::chrono::milliseconds limit) const override;
    PipelineEnd lastEnd() const override;
    SourceFailure lastFailure() const override;
    int pipelinesStarted() const override;
    std::chrono::milliseconds startedAt() const override;

  protected:
    // Makes a pipeline of setup_ from at (a live source from its start), writing into segments when given,
    // the latest and starts it (the one before has been stopped). Called with lock_ held; false when its
    // thread could not start.
    bool adopt(std::chrono::milliseconds at, std::shared_ptr<SegmentStore> segments = nullptr);

    // The idle watch of a feed, on a thread of its own until endIdleWatch(): whenever idleSince (called with
    // lock_ held) gives the time the feed became idle and span has passed since then, onIdle runs, with
    // lock_ held (it may let go of it meanwhile). It sleeps on changed_ while the feed is in use.
    using IdleSince = std::function<std::optional<std::chrono::steady_clock::time_point>()>;
    void startIdleWatch(std::chrono::milliseconds span, IdleSince idleSince,
                        std::function<void(std::unique_lock<std::mutex>& hold)> onIdle);
    // Marks the feed ending (every later begin, start or restart refuses) and joins the idle watch.
    void endIdleWatch();

    const PipelineSetup setup_;
    const bool live_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::shared_ptr<Pipeline> pipeline_;
    std::chrono::milliseconds start_{0};
    int started_ = 0;
    bool ending_ = false;

  private:
    std::thread watcher_;
};

// The continuous MPEG-TS. The first GET starts the pipeline; a GET without a time joins it (a finished one
// too, while its output is not all read), a GET with a time (or a Seek) restarts it there. The pipeline ends
// when the last connection has been closed for the linger time, at stop() and with the feed.
class PipelineFeed final : public server::BridgeFeed, public PipelineHolder {
  public:
    // setup: what every pipeline of the session reads and does (its start is set by each GET); live and
    // duration as the probe found them.
    PipelineFeed(PipelineSetup setup, bool live, std::optional<std::chrono::milliseconds> duration,
                 std::chrono::milliseconds linger = std::chrono::seconds(30));
    ~PipelineFeed() override;  // stops the pipeline and the linger watch, and joins them

    bool begin(std::optional<std::chrono::milliseconds> at) override;
    Read read(std::uint8_t* out, std::size_t max, std::chrono::milliseconds wait, std::size_t& got) override;
    void connectionClosed() override;
    bool live() const override { return live_; }
    bool transcoded() const override { return setup_.decision.transcoded(); }
    std::optional<std::chrono::milliseconds> duration() const override { return duration_; }

    bool seek(std::chrono::milliseconds at) override;
    // A later GET starts a new pipeline.
    void stop() override;

  private:
    void startAt(std::chrono::milliseconds at);  // lock_ held

    const std::optional<std::chrono::milliseconds> duration_;
    int connections_ = 0;
    std::chrono::steady_clock::time_point lastClosed_{};
};

// The HLS playlist and its segments, held in a segment store that every pipeline of the session writes (a
// Seek restarts it there: the sequence goes on, the playlist marks the discontinuity). start() starts the
// first pipeline at once, so the first segment is ready when the player asks. When no playlist or segment
// request came for the idle time (the player left), the pipeline is stopped; the next playlist request starts
// one again where the player had fetched to.
class HlsFeed final : public server::SegmentFeed, public PipelineHolder {
  public:
    HlsFeed(PipelineSetup setup, bool live, std::chrono::milliseconds idle = std::chrono::seconds(30),
            SegmentLimits limits = {});
    ~HlsFeed() override;  // stops the pipeline and the idle watch, and joins them

    // Starts the first pipeline (from the source's start); false when it could not start or the feed ends.
    bool start();
    std::optional<std::string> playlist(std::chrono::milliseconds wait) override;
    std::shared_ptr<const std::string> segment(std::uint64_t sequence) override;
    // Waits up to limit until a segment numbered at least sequence is held (or the playlist ended or the
    // pipeline stopped); true when one is. For a reader that follows the playlist as a player does.
    bool waitForSegment(std::uint64_t sequence, std::chrono::milliseconds limit) const;

    bool live() const override { return live_; }
    bool transcoded() const override { return setup_.decision.transcoded(); }
    bool seek(std::chrono::milliseconds at) override;
    // A later playlist request answers from what is held and starts nothing.
    void stop() override;

  private:
    bool startAt(std::chrono::milliseconds at);  // lock_ held

    const std::shared_ptr<SegmentStore> store_;
    std::chrono::steady_clock::time_point lastRequest_{};
    bool idleStopped_ = false;  // the latest pipeline was stopped by the idle watch
};

}  // namespace mivuno::media
