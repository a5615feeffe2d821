// The bridge's stream as the television gets it from the media server: a path of its own per session
// ("/bridge/TOKEN.ts"), answered with one continuous MPEG-TS from a feed the media layer provides. The server
// knows nothing of how the feed is made; it answers HEAD at once without asking the feed for bytes, hands
// each GET's time (TimeSeekRange.dlna.org: npt=S-) to the feed, and sends what the feed gives until it ends,
// the connection closes or a newer GET of the same path takes over.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::server {

class MediaServerState;

// Every bridge path begins so; no file is served under it.
inline constexpr std::string_view kBridgePrefix = "/bridge/";

// One session's stream, made on demand. Called from the server's threads: implementations lock themselves.
class BridgeFeed {
  public:
    virtual ~BridgeFeed() = default;

    // A GET arrived: at is the time it asks for (none: from the start, or join what runs). The feed joins its
    // running work or restarts it at that time, never runs two at once. False when it cannot serve at all.
    virtual bool begin(std::optional<std::chrono::milliseconds> at) = 0;

    enum class Read { bytes, waiting, ended };
    virtual Read read(std::uint8_t* out, std::size_t max, std::chrono::milliseconds wait,
                      std::size_t& got) = 0;

    // The connection that sent the feed's bytes has closed (the feed may end its work some time later).
    virtual void connectionClosed() = 0;

    virtual bool live() const = 0;
    virtual bool transcoded() const = 0;
    // The source's whole duration, when known (for the TimeSeekRange answer).
    virtual std::optional<std::chrono::milliseconds> duration() const = 0;
};

// Serves feed under a new path of its own; returns the path ("/bridge/TOKEN.ts"). A feed stays until removed.
std::string addBridgeFeed(MediaServerState& state, std::shared_ptr<BridgeFeed> feed);
// Stops serving the path: connections sending it end at their next read.
void removeBridgeFeed(MediaServerState& state, std::string_view path);

// The time of "TimeSeekRange.dlna.org: npt=S-" or "npt=S-E": S as seconds ("12.5") or H:MM:SS[.fff];
// nullopt for anything else.
std::optional<std::chrono::milliseconds> parseNptStart(std::string_view value);

// "npt=S-END/DURATION" with times as H:MM:SS.mmm ("*" for an unknown duration).
std::string nptAnswer(std::chrono::milliseconds start, std::optional<std::chrono::milliseconds> duration);

struct BridgeAnswer {
    bool http10 = false;
    bool transcoded = false;
    std::optional<std::chrono::milliseconds> seekStart;  // the request asked for a time
    std::optional<std::chrono::milliseconds> duration;
};
// The answer's status line and headers: 200, Content-Type video/mpeg, transferMode.dlna.org Streaming,
// contentFeatures.dlna.org with DLNA.ORG_OP=10 (time seek, no byte seek) and DLNA.ORG_CI=1 when transcoded,
// no Content-Length (the body ends when the connection closes), the TimeSeekRange answer for a seek.
std::string bridgeAnswerHeader(const BridgeAnswer& answer);

}  // namespace mivuno::server
