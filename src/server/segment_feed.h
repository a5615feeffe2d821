// The bridge's stream for a web player (a Cast receiver): a live HLS playlist and its MPEG-TS segments, made
// on demand and held in memory by the media layer, served under a folder of their own per session
// ("/bridge/TOKEN/index.m3u8", "/bridge/TOKEN/SEQUENCE.ts"). The server knows nothing of how they are made:
// it asks the feed for the playlist's text and for a segment's bytes by its sequence number, and answers
// with Access-Control-Allow-Origin: * (the receiver is a web page).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::server {

class MediaServerState;

// The playlist's name in a segment feed's folder; its segments are "SEQUENCE.ts" beside it.
inline constexpr std::string_view kPlaylistName = "index.m3u8";

// One session's playlist and segments. Called from the server's threads: implementations lock themselves.
class SegmentFeed {
  public:
    virtual ~SegmentFeed() = default;

    // The playlist as the player gets it now, its segments named "SEQUENCE.ts"; waits up to wait while it
    // holds no segment yet. nullopt when it has none in time or cannot serve at all.
    virtual std::optional<std::string> playlist(std::chrono::milliseconds wait) = 0;
    // The bytes of the segment with this sequence number; null when it is not held (gone from the window, or
    // not made yet).
    virtual std::shared_ptr<const std::string> segment(std::uint64_t sequence) = 0;
};

// Serves feed under a new folder of its own; returns the playlist's path ("/bridge/TOKEN/index.m3u8"). A feed
// stays until removed by removeBridgeFeed with that path.
std::string addSegmentFeed(MediaServerState& state, std::shared_ptr<SegmentFeed> feed);

}  // namespace mivuno::server
