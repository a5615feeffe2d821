// One bridge pipeline: reads the source through libavformat (with its headers, within the silence limit) and
// writes one continuous MPEG-TS into a bounded buffer, or cut into the segments of an HLS playlist held in
// memory, each stream copied or transcoded as the decision says (video to H.264 High level 4.1 with libx264
// veryfast, audio to AAC stereo). It runs on its own thread,
// writes nothing to disk, and is stopped and joined by its owner (at the latest in the destructor).
#pragma once

#include "media/decision.h"
#include "media/hls_segments.h"
#include "media/source_input.h"
#include "media/stream_buffer.h"
#include "media/ts_segmenter.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace mivuno::media {

struct PipelineSetup {
    SourceRequest source;
    Decision decision;
    std::chrono::milliseconds start{0};          // where to begin in a file (0: its start)
    std::size_t bufferLimit = 32 * 1024 * 1024;  // bytes held for the reader at most
    // A source silent this long ends the pipeline: longer than a live playlist's reload (a target duration
    // of up to 10 s) with the fetch of its next segment.
    std::chrono::milliseconds silence{15000};
    int videoThreads = 0;  // encoder and decoder threads; 0: as many as the cores
    // Of a source with several pictures (the variants of an HLS master playlist), the tallest at most this
    // high is taken (the highest bit rate among equals); the others are never fetched.
    int maxHeight = kUnknownPictureHeight;
    // Where the output goes as HLS segments (null: one continuous MPEG-TS into the buffer read by read()).
    // Each segment begins with the tables (PAT, PMT) and, where there is video, a key frame; the pipeline
    // writes, finishes and (at stop() or a failure) closes it.
    std::shared_ptr<SegmentStore> segments = nullptr;
};

enum class PipelineEnd {
    running,
    done,     // the source ended and all its output was written
    stopped,  // stop() or the reader closed the buffer
    silent,   // the source sent nothing for the silence limit
    failed,   // the source could not be opened or read, or a codec failed
};

class Pipeline {
  public:
    explicit Pipeline(PipelineSetup setup);
    ~Pipeline();  // stops and joins
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    // Starts the worker; false when no thread could be started.
    bool start();
    // Asks the worker to end at once (an open, a read, a wait on the buffer) and joins it.
    void stop();

    // The output, for the one connection that sends it.
    StreamBuffer::ReadStatus read(std::uint8_t* out, std::size_t max, std::chrono::milliseconds wait,
                                  std::size_t& got) {
        return buffer_.read(out, max, wait, got);
    }

    PipelineEnd end() const { return end_.load(); }
    // Bytes of output that wait for the reader (a run that is done may still hold the end of its stream).
    std::size_t unread() const { return buffer_.size(); }
    // Waits up to limit for the pipeline to end; true once it has.
    bool waitForEnd(std::chrono::milliseconds limit) const;
    SourceFailure failure() const;  // why it ended early (httpStatus 404, silent, ...); none when done
    std::optional<std::chrono::milliseconds> duration() const;  // once the source is open; none when live
    bool opened() const { return opened_.load(); }
    std::uint64_t segmentsDropped() const { return dropped_.load(); }  // live runs that outran the reader
    // Waits up to limit until more than count runs were dropped or the pipeline ended; true when more were.
    bool waitForDropped(std::uint64_t count, std::chrono::milliseconds limit) const;
    const PipelineSetup& setup() const { return setup_; }

  private:
    struct Output;  // the MPEG-TS writer of a run and the route of each input stream (pipeline.cpp)

    void run();
    void endUnopened(const SourceFailure& failure);
    void openOutput(Output& out);
    void addStreams(AVFormatContext& input, Output& out, bool live);
    bool copyPackets(AVFormatContext& input, Output& out, Interrupt& interrupt, bool live);
    void sendOut(Output& out, int outputStream, AVRational base, AVPacket* packet);
    void countDrop();
    void finish(PipelineEnd end, SourceFailure failure);
    static int writeOutput(void* self, std::uint8_t* data, int size);

    PipelineSetup setup_;
    StreamBuffer buffer_;
    std::atomic<bool> stop_{false};
    std::atomic<PipelineEnd> end_{PipelineEnd::running};
    std::atomic<bool> opened_{false};
    std::atomic<std::uint64_t> dropped_{0};
    mutable std::mutex lock_;
    mutable std::condition_variable ended_;  // at the end and at each dropped run
    SourceFailure failure_;
    std::unique_ptr<TsSegmenter> segmenter_;  // of a run into segments: the worker's own
    std::optional<std::chrono::milliseconds> duration_;
    std::thread worker_;
};

}  // namespace mivuno::media
