/*
 * Collects MPEG-TS bytes from a writer into numbered segments and renders those held as HLS
 * playlist text. The writer reports times through progress() and cut() and adds bytes through
 * append(); a closed segment moves from the open buffer into a bounded queue that playlist() and
 * segment() read. One mutex guards this state, and one condition variable wakes both readers
 * waiting for a segment and a writer waiting for fetches. After finish() or close(), writes are
 * refused until restart().
 */
#include "media/hls_segments.h"

#include <algorithm>
#include <charconv>
#include <utility>

namespace mivuno::media {
namespace {

constexpr std::size_t kTsPacket = 188;

// Seconds with three decimals, whatever the process's locale ("4.000").
void appendSeconds(std::string& out, double seconds) {
    char text[32];
    const auto made =
        std::to_chars(text, text + sizeof text, std::max(0.0, seconds), std::chars_format::fixed, 3);
    out.append(text, made.ec == std::errc() ? made.ptr : text);
}

}  // namespace

SegmentStore::SegmentStore(bool live, SegmentLimits limits)
    : live_(live), limits_([&] {
          // A window or a lead of none would hold nothing the player could fetch; a segment holds one byte at
          // least.
          limits.window = std::max<std::size_t>(1, limits.window);
          limits.ahead = std::max<std::size_t>(1, limits.ahead);
          limits.segmentBytes = std::max<std::size_t>(1, limits.segmentBytes);
          limits.targetDuration = std::max(1, limits.targetDuration);
          return limits;
      }()) {}

// The wait releases the lock, so closed_ is checked again afterwards. With ahead at 4 and nothing
// fetched, segments 0 to 3 close at once; closing segment 4 waits until segment 0 is fetched, when
// 4 < 1 + 4 holds.
bool SegmentStore::closeOpen(double end, std::unique_lock<std::mutex>& hold) {
    if (open_.empty()) return true;
    if (!live_) changed_.wait(hold, [&] { return closed_ || next_ < fetchedNext_ + limits_.ahead; });
    if (closed_) return false;
    keepOpen(end);
    return true;
}

void SegmentStore::keepOpen(double end) {
    if (open_.empty()) return;
    Segment made;
    made.sequence = next_++;
    made.duration = std::max(0.0, end - openStart_.value_or(end));
    runLength_ += made.duration;
    made.runEnd = runLength_;
    made.discontinuity = std::exchange(markNext_, false);
    // Readers share ownership of these bytes, so a segment that leaves the window during a
    // download stays valid for them.
    made.bytes = std::make_shared<const std::string>(std::move(open_));
    open_.clear();
    held_.push_back(std::move(made));
    while (held_.size() > limits_.window) {
        if (held_.front().discontinuity) ++discontinuitySequence_;
        held_.pop_front();
    }
    openStart_ = end;
    changed_.notify_all();
}

bool SegmentStore::append(const std::uint8_t* data, std::size_t size) {
    // With the default 64 MiB limit the cap is 67108856 bytes, which is 356962 whole packets. The
    // open segment never exceeds the cap, so the subtraction for room cannot wrap. A segment
    // filled exactly stays open until more bytes arrive.
    std::unique_lock<std::mutex> hold(lock_);
    // The byte limit cuts at a whole MPEG-TS packet (each segment begins at one) when one fits in it.
    const std::size_t cap = limits_.segmentBytes >= kTsPacket ? limits_.segmentBytes / kTsPacket * kTsPacket
                                                              : limits_.segmentBytes;
    while (!closed_ && !finished_) {
        const std::size_t room = cap - open_.size();
        const std::size_t part = std::min(size, room);
        open_.append(reinterpret_cast<const char*>(data), part);
        data += part;
        size -= part;
        if (size == 0) return true;
        if (!closeOpen(latest_, hold)) return false;
    }
    return false;
}

void SegmentStore::progress(double seconds) {
    std::lock_guard<std::mutex> hold(lock_);
    latest_ = seconds;
}

bool SegmentStore::cut(double seconds) {
    std::unique_lock<std::mutex> hold(lock_);
    if (closed_ || finished_) return false;
    if (!openStart_ || open_.empty()) {
        openStart_ = seconds;
        return true;
    }
    if (!closeOpen(seconds, hold)) return false;
    // Keeps the last known time from falling behind the new segment's start, which would give a
    // segment closed by the byte limit a zero duration.
    latest_ = std::max(latest_, seconds);
    return true;
}

void SegmentStore::finish() {
    std::lock_guard<std::mutex> hold(lock_);
    if (closed_ || finished_) return;
    // Closes without waiting for the player, so the last segment may exceed the lead.
    keepOpen(latest_);
    finished_ = true;
    changed_.notify_all();
}

void SegmentStore::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    changed_.notify_all();
}

void SegmentStore::restart() {
    std::lock_guard<std::mutex> hold(lock_);
    for (const Segment& dropped : held_)
        if (dropped.discontinuity) ++discontinuitySequence_;
    held_.clear();
    open_.clear();
    openStart_.reset();
    latest_ = 0;
    // A mark still pending from an earlier restart survives when no segment was made in between.
    markNext_ = markNext_ || next_ > 0;  // a player that saw nothing needs no mark
    // Gives the new run its full lead: if next_ is 9, segments 9 to 12 can close before any fetch.
    fetchedNext_ = next_;
    runLength_ = 0;
    fetchedThrough_ = 0;
    finished_ = false;
    closed_ = false;
    changed_.notify_all();
}

std::string SegmentStore::text() const {
    std::string out = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:";
    out += std::to_string(limits_.targetDuration);
    out += "\n#EXT-X-MEDIA-SEQUENCE:";
    out += std::to_string(held_.empty() ? next_ : held_.front().sequence);
    out += '\n';
    if (discontinuitySequence_ > 0) {
        out += "#EXT-X-DISCONTINUITY-SEQUENCE:";
        out += std::to_string(discontinuitySequence_);
        out += '\n';
    }
    for (const Segment& segment : held_) {
        if (segment.discontinuity) out += "#EXT-X-DISCONTINUITY\n";
        out += "#EXTINF:";
        appendSeconds(out, segment.duration);
        out += ",\n";
        out += std::to_string(segment.sequence);
        out += ".ts\n";
    }
    if (finished_) out += "#EXT-X-ENDLIST\n";
    return out;
}

std::optional<std::string> SegmentStore::playlist(std::chrono::milliseconds wait) {
    std::unique_lock<std::mutex> hold(lock_);
    changed_.wait_for(hold, wait, [&] { return !held_.empty() || finished_ || closed_; });
    // A closed store that still holds segments goes on answering with them.
    if (held_.empty() && !finished_) return std::nullopt;
    return text();
}

std::shared_ptr<const std::string> SegmentStore::segment(std::uint64_t sequence) {
    std::lock_guard<std::mutex> hold(lock_);
    if (held_.empty() || sequence < held_.front().sequence || sequence > held_.back().sequence)
        return nullptr;
    // Held sequence numbers are contiguous, so the offset is the index: with 5 to 10 held, segment
    // 7 is at index 2.
    const Segment& found = held_[std::size_t(sequence - held_.front().sequence)];
    // Fetching an older segment again changes nothing; skipping ahead counts those before it as
    // fetched.
    if (sequence + 1 > fetchedNext_) {
        fetchedNext_ = sequence + 1;
        fetchedThrough_ = found.runEnd;
        changed_.notify_all();
    }
    return found.bytes;
}

std::chrono::milliseconds SegmentStore::fetchedThrough() const {
    std::lock_guard<std::mutex> hold(lock_);
    return std::chrono::milliseconds(static_cast<long long>(fetchedThrough_ * 1000));
}

std::uint64_t SegmentStore::nextSequence() const {
    std::lock_guard<std::mutex> hold(lock_);
    return next_;
}

bool SegmentStore::waitForSegment(std::uint64_t sequence, std::chrono::milliseconds limit) const {
    std::unique_lock<std::mutex> hold(lock_);
    // Also true for a number that has already left the window, since only the newest held segment
    // is compared.
    const auto held = [&] { return !held_.empty() && held_.back().sequence >= sequence; };
    changed_.wait_for(hold, limit, [&] { return held() || finished_ || closed_; });
    return held();
}

}  // namespace mivuno::media
