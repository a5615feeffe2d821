/*
 * Publishes segment feeds under folders of their own, finds the feed a request path belongs to,
 * and answers one request for a playlist or segment before closing its connection. The folder
 * string, with its closing slash, is the key that ties these steps together: registration stores
 * it, and the lookup cuts the same string out of the path and passes on the rest as the name to
 * serve. The shared lock covers the feed map and the byte counts, but is not held while a feed is
 * asked for data or while an answer is sent, so a slow player does not hold up the others.
 */
#include "server/http_answer.h"
#include "server/media_server.h"
#include "server/media_server_state.h"
#include "server/segment_feed.h"

#include "platform/socket_io.h"

#include <charconv>

namespace mivuno::server {

std::string addSegmentFeed(MediaServerState& state, std::shared_ptr<SegmentFeed> feed) {
    const std::string folder = std::string(kBridgePrefix) + detail::bridgeToken() + "/";
    detail::ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.segmentFeeds[folder] = std::move(feed);
    return folder + std::string(kPlaylistName);
}

namespace detail {
namespace {

// How long a playlist request waits for the first segment of a feed that has none yet (a pipeline that has
// just started, or one that restarts after its player left); players wait this long for an answer.
constexpr std::chrono::milliseconds kFirstSegmentWait{10000};

// "SEQUENCE.ts" as its number; nullopt for any other name.
std::optional<std::uint64_t> segmentNumber(std::string_view name) {
    constexpr std::string_view kExtension = ".ts";
    // The size test comes first because the subtraction would wrap around for a name shorter than
    // the extension; it also turns away a bare ".ts".
    if (name.size() <= kExtension.size() || name.substr(name.size() - kExtension.size()) != kExtension)
        return std::nullopt;
    name.remove_suffix(kExtension.size());
    std::uint64_t number = 0;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), number);
    // Parsing stops without an error at the first character that is no digit, so the end is
    // checked too: "12.ts" gives 12, "12a.ts" nothing. A number too large for 64 bits is an error.
    if (error != std::errc() || end != name.data() + name.size()) return std::nullopt;
    return number;
}

std::string segmentAnswerHeader(bool http10, const char* type, std::size_t length, bool playlist) {
    std::string out = http10 ? "HTTP/1.0 200 OK\r\n" : "HTTP/1.1 200 OK\r\n";
    out += "Content-Type: ";
    out += type;
    out += "\r\nContent-Length: " + std::to_string(length) + "\r\n";
    // A live playlist changes with every segment; a segment's bytes never do.
    out += playlist ? "Cache-Control: no-cache\r\n" : "Cache-Control: max-age=60\r\n";
    out += "Access-Control-Allow-Origin: *\r\n";
    out += "Connection: close\r\n\r\n";
    return out;
}

// The status is the code with its reason, such as "404 Not Found". The zero length tells the
// player that no body follows.
std::string plainAnswer(bool http10, const char* status) {
    std::string out = http10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    out += status;
    out += "\r\nAccess-Control-Allow-Origin: *\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    return out;
}

}  // namespace

std::shared_ptr<SegmentFeed> segmentFeedOf(ServerShared& shared, std::string_view path, std::string& name) {
    if (path.rfind(kBridgePrefix, 0) != 0) return nullptr;
    // The search starts behind the prefix to find the slash that ends the token: "/bridge/T/5.ts"
    // splits into the key "/bridge/T/" and the name "5.ts".
    const std::size_t slash = path.find('/', kBridgePrefix.size());
    if (slash == std::string_view::npos) return nullptr;
    std::lock_guard<std::mutex> guard(shared.lock);
    const auto found = shared.segmentFeeds.find(path.substr(0, slash + 1));
    if (found == shared.segmentFeeds.end()) return nullptr;
    name = std::string(path.substr(slash + 1));
    // The caller gets a share of the feed, so a request already under way keeps it alive even if
    // its map entry goes. The name is written only when a feed is found.
    return found->second;
}

void serveSegmentRequest(std::shared_ptr<ServerShared> shared, std::shared_ptr<Connection> connection,
                         std::shared_ptr<SegmentFeed> feed, std::string name, bool head, bool http10) {
    ThreadMark mark(*shared);
    Connection& conn = *connection;
    std::string header;
    std::shared_ptr<const std::string> body;
    std::optional<std::string> listed;
    if (name == kPlaylistName) {
        // A HEAD asks what the playlist is now, without waiting for it.
        listed = feed->playlist(head ? std::chrono::milliseconds(0) : kFirstSegmentWait);
        if (listed)
            header = segmentAnswerHeader(http10, "application/vnd.apple.mpegurl", listed->size(), true);
        else
            header = plainAnswer(http10, "503 Service Unavailable");
    } else if (const auto number = segmentNumber(name)) {
        body = feed->segment(*number);
        if (body)
            header = segmentAnswerHeader(http10, "video/mp2t", body->size(), false);
        else
            header = plainAnswer(http10, "404 Not Found");
    } else {
        header = plainAnswer(http10, "404 Not Found");
    }
    // A HEAD gets the same header, with the real length, and stops there. After a 404 or 503 both
    // body holders are empty, so nothing follows the header.
    if (platform::sendAll(conn.socket(), header).ok() && !head && conn.beginBody()) {
        if (listed) {
            platform::sendAll(conn.socket(), *listed);
        } else if (body && platform::sendAll(conn.socket(), *body).ok()) {
            // Only a segment sent in full is counted for the peer; playlist text is not. The lock
            // is taken after the send, which may block for long.
            std::lock_guard<std::mutex> guard(shared->lock);
            shared->videoSentTo[conn.clientIp()] += body->size();
        }
    }
    conn.finishSending();
    conn.close();
}

}  // namespace detail
}  // namespace mivuno::server
