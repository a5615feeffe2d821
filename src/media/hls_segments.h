// The live HLS playlist of one bridge session, held in memory: the pipeline's worker writes the MPEG-TS of
// the open segment and cuts it, the server's threads read the playlist's text and the complete segments.
// A source that is not live is read no faster than the player fetches (the writer waits while it is the
// limit ahead); a live source never waits, its oldest segments leave the window.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace mivuno::media {

struct SegmentLimits {
    std::size_t window = 6;  // complete segments listed and held
    // Of a source that is not live: complete segments past the newest one fetched that the writer may make
    // before it waits for the player.
    std::size_t ahead = 4;
    std::chrono::milliseconds target{4000};  // a segment is cut at the first key frame past this length
    int targetDuration = 10;                 // seconds no segment reaches (#EXT-X-TARGETDURATION)
    std::size_t segmentBytes = 64u << 20;    // bytes one segment holds at most
};

class SegmentStore {
  public:
    explicit SegmentStore(bool live, SegmentLimits limits = {});
    SegmentStore(const SegmentStore&) = delete;
    SegmentStore& operator=(const SegmentStore&) = delete;

    // The writer's side.
    // Appends bytes to the open segment; false once closed or finished (nothing kept). An append that would
    // take the open segment past segmentBytes cuts it first at the last whole MPEG-TS packet that fits (at
    // the time progress() told last), waiting as cut() does.
    bool append(const std::uint8_t* data, std::size_t size);
    // The output has reached this time (seconds): the end of a segment that the byte limit or finish()
    // closes.
    void progress(double seconds);
    // Closes the open segment when it holds bytes (its duration: seconds minus its start) and opens the next,
    // starting at seconds; the first cut after opening only sets the start. Of a source that is not live,
    // waits while the segment would be more than ahead past the newest one fetched. False once closed or
    // finished.
    bool cut(double seconds);
    // The source ended: the open segment closes (when it holds bytes) and the playlist ends.
    void finish();
    // The pipeline stops: every wait ends at once, writes are refused.
    void close();
    // A new pipeline from another time of the source: the held segments are dropped, the sequence numbers go
    // on, the next segment is marked as a discontinuity, writes are taken again.
    void restart();

    // The readers' side.
    // The playlist's text, waiting up to wait for the first complete segment (or the end); nullopt when
    // none came in time, or the store is closed and holds none.
    std::optional<std::string> playlist(std::chrono::milliseconds wait);
    // A complete segment's bytes; null when it is not held. Counts it as fetched (a waiting writer goes on).
    std::shared_ptr<const std::string> segment(std::uint64_t sequence);

    const SegmentLimits& limits() const { return limits_; }
    // The sequence number the next complete segment gets.
    std::uint64_t nextSequence() const;
    // How far into this run (since the last restart) the player has fetched: the end of the newest segment
    // it fetched, from the run's first segment's start. A run made again from here loses and repeats nothing.
    std::chrono::milliseconds fetchedThrough() const;
    // Waits up to limit until the store holds a segment numbered at least sequence, or is finished or
    // closed; true when it holds one.
    bool waitForSegment(std::uint64_t sequence, std::chrono::milliseconds limit) const;

  private:
    struct Segment {
        std::uint64_t sequence = 0;
        double duration = 0;
        double runEnd = 0;  // its end, from the start of its run's first segment
        bool discontinuity = false;
        std::shared_ptr<const std::string> bytes;
    };
    // Closes the open segment at end (seconds), after waiting for room; false when closed meanwhile.
    bool closeOpen(double end, std::unique_lock<std::mutex>& hold);
    void keepOpen(double end);  // the same at once (the lock held)
    std::string text() const;

    const bool live_;
    const SegmentLimits limits_;
    mutable std::mutex lock_;
    mutable std::condition_variable changed_;
    std::deque<Segment> held_;
    std::string open_;
    std::optional<double> openStart_;
    double latest_ = 0;
    bool markNext_ = false;                    // the open segment follows a restart
    std::uint64_t next_ = 0;                   // the open segment's sequence number
    std::uint64_t fetchedNext_ = 0;            // one past the newest segment fetched (of this run)
    double runLength_ = 0;                     // the segments made in this run, in seconds
    double fetchedThrough_ = 0;                // the runEnd of the newest segment fetched in this run
    std::uint64_t discontinuitySequence_ = 0;  // discontinuities that have left the window
    bool finished_ = false;
    bool closed_ = false;
};

}  // namespace mivuno::media
