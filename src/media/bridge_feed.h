// A session's bridge stream made by a pipeline: the feed the media server serves under the session's path.
// The first GET starts the pipeline; a GET without a time joins it, a GET with a time (or a Seek) restarts it
// there; never two run at once. The pipeline ends when the last connection has been closed for the linger
// time, at stop() and with the feed.
#pragma once

#include "media/pipeline.h"
#include "server/bridge_stream.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace mivuno::media {

class PipelineFeed final : public server::BridgeFeed {
  public:
    // spec: what every pipeline of the session reads and does (its start is set by each GET); live and
    // duration as the probe found them.
    PipelineFeed(PipelineSpec spec, bool live, std::optional<std::chrono::milliseconds> duration,
                 std::chrono::milliseconds linger = std::chrono::seconds(30));
    ~PipelineFeed() override;  // stops the pipeline and the linger watch, and joins them

    bool begin(std::optional<std::chrono::milliseconds> at) override;
    Read read(std::uint8_t* out, std::size_t max, std::chrono::milliseconds wait, std::size_t& got) override;
    void connectionClosed() override;
    bool live() const override { return live_; }
    bool transcoded() const override { return spec_.decision.transcoded(); }
    std::optional<std::chrono::milliseconds> duration() const override { return duration_; }

    // Restarts the running pipeline at a time of the source (a Seek of the session); false for a live source.
    bool seek(std::chrono::milliseconds at);
    // Ends the pipeline (Stop, a new push, the program's exit); a later GET starts a new one.
    void stop();

    bool running() const;  // a pipeline exists and has not ended
    // Waits up to limit for the latest pipeline to end; true once it has (or when there is none).
    bool waitForEnd(std::chrono::milliseconds limit) const;
    PipelineEnd lastEnd() const;    // how the latest pipeline ended (running while it runs)
    std::string lastError() const;  // its error ("频道无响应", "HTTP 404 Not Found"), empty when none
    int pipelinesStarted() const;   // pipelines made so far (for the session's log)
    std::chrono::milliseconds startedAt() const;  // the time of the source the latest pipeline started at

  private:
    void startAt(std::chrono::milliseconds at, std::unique_lock<std::mutex>& hold);
    void watch();

    const PipelineSpec spec_;
    const bool live_;
    const std::optional<std::chrono::milliseconds> duration_;
    const std::chrono::milliseconds linger_;
    mutable std::mutex lock_;
    std::condition_variable changed_;
    std::shared_ptr<Pipeline> pipeline_;
    std::chrono::milliseconds start_{0};
    int connections_ = 0;
    int started_ = 0;
    std::chrono::steady_clock::time_point lastClosed_{};
    bool ending_ = false;
    std::thread watcher_;
};

}  // namespace mivuno::media
