/*
 * Answers requests for bridge paths and streams each feed's bytes to the client. Feeds live in a
 * map keyed by path inside the shared server state, whose lock guards the map, the removal counter
 * and the byte counts. planBridgeAnswer() settles unknown paths and HEAD with a finished text,
 * while serveBridge() handles a GET: it reads the requested time, starts the feed, sends the
 * header and then copies chunks in a loop. Removing a feed raises the counter, which is how a
 * running loop learns to look its path up again. The feed itself is called outside the shared
 * lock.
 */
#include "server/bridge_stream.h"

#include "server/http_answer.h"
#include "server/media_server.h"
#include "server/media_server_state.h"

#include "http/header_text.h"
#include "platform/socket_io.h"

#include <charconv>
#include <cstdio>
#include <random>

namespace mivuno::server {
namespace {

// A whole number of digits (at least one) at the front of text, taken off it.
std::optional<std::int64_t> takeNumber(std::string_view& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars accepts a minus sign, so "-5" parses and is refused here by its value. Overflow
    // is refused through error. On failure text keeps its digits, because the prefix is removed
    // only afterwards.
    if (error != std::errc() || end == text.data() || value < 0) return std::nullopt;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

// ".fff" at the front of text as milliseconds (more digits are read and dropped).
std::int64_t takeFraction(std::string_view& text) {
    if (text.empty() || text.front() != '.') return 0;
    text.remove_prefix(1);
    std::int64_t ms = 0;
    int digits = 0;
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') {
        if (digits < 3) ms = ms * 10 + (text.front() - '0');
        ++digits;
        text.remove_prefix(1);
    }
    // Pads a short fraction to three digits: ".5" reads 5 and becomes 500, while ".1239" has
    // already stopped at 123.
    for (; digits < 3; ++digits) ms *= 10;
    return ms;
}

// Hours are not padded and may grow past two digits; the other fields have fixed widths. 3725045
// ms gives "1:02:05.045".
std::string clockText(std::chrono::milliseconds t) {
    const auto ms = t.count();
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%03lld", static_cast<long long>(ms / 3'600'000),
                  static_cast<long long>(ms / 60'000 % 60), static_cast<long long>(ms / 1000 % 60),
                  static_cast<long long>(ms % 1000));
    return text;
}

}  // namespace

std::optional<std::chrono::milliseconds> parseNptStart(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    if (value.substr(0, 4) != "npt=") return std::nullopt;
    value.remove_prefix(4);
    constexpr std::int64_t kLimit = 1'000'000'000;  // seconds, about 31 years: no film is longer
    auto first = takeNumber(value);
    if (!first || *first > kLimit) return std::nullopt;
    std::int64_t seconds = *first;
    if (!value.empty() && value.front() == ':') {
        value.remove_prefix(1);
        const auto minutes = takeNumber(value);
        if (!minutes || *minutes > 59 || value.empty() || value.front() != ':') return std::nullopt;
        value.remove_prefix(1);
        const auto secs = takeNumber(value);
        if (!secs || *secs > 59) return std::nullopt;
        // "1:02:05" gives 3600 + 120 + 5 = 3725 seconds. A first number without a colon is taken
        // as plain seconds instead, and may then exceed 59.
        seconds = *first * 3600 + *minutes * 60 + *secs;  // fits: *first is at most kLimit
        if (seconds > kLimit) return std::nullopt;
    }
    const std::int64_t ms = takeFraction(value);
    // The dash is required, but what follows it is not read: "npt=12.5-20" gives 12500 ms, and
    // "npt=12.5" alone gives nullopt.
    if (value.empty() || value.front() != '-') return std::nullopt;
    return std::chrono::milliseconds(seconds * 1000 + ms);
}

std::string nptAnswer(std::chrono::milliseconds start, std::optional<std::chrono::milliseconds> duration) {
    std::string out = "npt=" + clockText(start) + "-";
    if (duration) {
        // The end is the last millisecond inside the stream, one before the duration: 10 s gives
        // "0:00:09.999/0:00:10.000". A duration of zero stays zero, so that the end never turns
        // negative.
        const auto end =
            *duration > std::chrono::milliseconds(0) ? *duration - std::chrono::milliseconds(1) : *duration;
        out += clockText(end) + "/" + clockText(*duration);
    } else {
        out += "/*";
    }
    return out;
}

std::string bridgeAnswerHeader(const BridgeAnswer& answer) {
    std::string out = answer.http10 ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n";
    out += "Content-Type: video/mpeg\r\n";
    out += "transferMode.dlna.org: Streaming\r\n";
    out += "contentFeatures.dlna.org: DLNA.ORG_OP=10;DLNA.ORG_CI=";
    out += answer.transcoded ? "1" : "0";
    out += ";DLNA.ORG_FLAGS=01700000000000000000000000000000\r\n";
    if (answer.seekStart)
        out += "TimeSeekRange.dlna.org: " + nptAnswer(*answer.seekStart, answer.duration) + "\r\n";
    out += "Cache-Control: no-store\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

std::string detail::bridgeToken() {
    static std::mutex seedLock;
    // One generator serves all calls, and drawing from it changes its state, hence the lock around
    // seed(). Each token is padded to 16 hex digits, so all paths have the same length.
    static std::mt19937_64 seed{std::random_device{}()};
    std::uint64_t token = 0;
    {
        std::lock_guard<std::mutex> hold(seedLock);
        token = seed();
    }
    char text[24];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(token));
    return text;
}

std::string addBridgeFeed(MediaServerState& state, std::shared_ptr<BridgeFeed> feed) {
    const std::string path = std::string(kBridgePrefix) + detail::bridgeToken() + ".ts";
    detail::ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.bridges[path] = std::move(feed);
    return path;
}

void removeBridgeFeed(MediaServerState& state, std::string_view path) {
    detail::ServerShared& shared = *state.sharedHandle();
    // Declared before the guard so that it is destroyed after it: locals go in reverse order. If
    // this was the last reference, the feed's destructor then runs without the server's lock held.
    std::shared_ptr<BridgeFeed> gone;
    std::shared_ptr<SegmentFeed> goneSegments;  // released after the lock, as gone is
    std::lock_guard<std::mutex> guard(shared.lock);
    if (const auto found = shared.bridges.find(path); found != shared.bridges.end()) {
        gone = std::move(found->second);
        shared.bridges.erase(found);
    }
    // A path ending in the playlist name may also belong to a segment feed, which is keyed by the
    // part before that name. The strict size comparison keeps that key from being empty.
    if (path.size() > kPlaylistName.size() &&
        path.substr(path.size() - kPlaylistName.size()) == kPlaylistName)
        if (const auto found = shared.segmentFeeds.find(path.substr(0, path.size() - kPlaylistName.size()));
            found != shared.segmentFeeds.end()) {
            goneSegments = std::move(found->second);
            shared.segmentFeeds.erase(found);
        }
    // Raised even when nothing was found, which costs running connections no more than a lookup of
    // their own path.
    ++shared.bridgeGeneration;
}

namespace detail {
namespace {

// The feed of a path, or null.
std::shared_ptr<BridgeFeed> feedOf(ServerShared& shared, std::string_view path) {
    std::lock_guard<std::mutex> guard(shared.lock);
    const auto found = shared.bridges.find(path);
    return found == shared.bridges.end() ? nullptr : found->second;
}

// The first header that yields a time wins. One whose value does not parse leaves at empty, so a
// later header of the same name still gets its chance.
std::optional<std::chrono::milliseconds> seekOf(std::string_view request) {
    std::optional<std::chrono::milliseconds> at;
    http::forEachHeaderLine(request, [&](std::string_view line) {
        const auto colon = line.find(':');
        if (at || colon == std::string_view::npos) return;
        if (http::equalsIgnoringCase(http::trimBlanks(line.substr(0, colon)), "TimeSeekRange.dlna.org"))
            at = parseNptStart(line.substr(colon + 1));
    });
    return at;
}

}  // namespace

// True means that the path exists and the request is not HEAD, so the body has to be streamed and
// answer is left untouched. False means that answer holds the whole reply. A HEAD reply leaves out
// the time range even when the request names one.
bool planBridgeAnswer(ServerShared& shared, const RequestHead& head, std::string_view,
                      const std::string& path, std::string& answer) {
    const std::shared_ptr<BridgeFeed> feed = feedOf(shared, path);
    if (!feed) {
        answer = notFoundAnswer(head.version);
        return false;
    }
    if (!head.head) return true;
    answer = bridgeAnswerHeader({.http10 = head.version == HttpVersion::http10,
                                 .transcoded = feed->transcoded(),
                                 .seekStart = std::nullopt,
                                 .duration = feed->duration()});
    return false;
}

void serveBridge(std::shared_ptr<ServerShared> shared, std::shared_ptr<Connection> connection,
                 std::string path, std::string request, bool http10) {
    ThreadMark mark(*shared);
    Connection& conn = *connection;
    const std::shared_ptr<BridgeFeed> feed = feedOf(*shared, path);
    std::uint64_t generation = 0;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        generation = shared->bridgeGeneration;
    }
    const auto at = seekOf(request);
    if (!feed || !feed->begin(at)) {
        platform::sendAll(conn.socket(),
                          http10 ? "HTTP/1.0 503 Service Unavailable\r\n\r\n"
                                 : "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n\r\n");
        conn.close();
        return;
    }
    const std::string header = bridgeAnswerHeader(
        {.http10 = http10, .transcoded = feed->transcoded(), .seekStart = at, .duration = feed->duration()});
    // When the header cannot be sent or beginBody() refuses, control falls through to the cleanup
    // below, so a feed that has begun is still told of the close.
    if (platform::sendAll(conn.socket(), header).ok() && conn.beginBody()) {
        std::uint8_t chunk[64 * 1024];
        for (;;) {
            if (conn.stopRequested()) break;
            {
                std::lock_guard<std::mutex> guard(shared->lock);
                // Comparing the counter first saves the map lookup as long as no feed has been
                // removed. Removal of another feed changes the counter too, so only the missing
                // path ends this loop.
                if (shared->bridgeGeneration != generation && !shared->bridges.count(path)) break;
            }
            std::size_t got = 0;
            const BridgeFeed::Read status =
                feed->read(chunk, sizeof chunk, std::chrono::milliseconds(200), got);
            if (status == BridgeFeed::Read::ended) break;
            if (status == BridgeFeed::Read::waiting) continue;
            if (!platform::sendAll(conn.socket(), std::string_view(reinterpret_cast<const char*>(chunk), got))
                     .ok())
                break;
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->videoSentTo[conn.clientIp()] += got;
        }
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        const auto running = shared->bridgeRunning.find(path);
        // The entry is erased only while it still names this connection; one that now names
        // another connection for the same path must stay.
        if (running != shared->bridgeRunning.end() && running->second == connection)
            shared->bridgeRunning.erase(running);
    }
    feed->connectionClosed();
    conn.close();
}

}  // namespace detail

}  // namespace mivuno::server
