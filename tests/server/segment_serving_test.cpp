// A segment feed served by the media server: the playlist and each segment with the types, length and any
// origin a web player needs; a segment not held is 404, a playlist with nothing yet 503 (after its wait);
// HEAD asks without waiting; segment bytes count as sent to the peer; a removed folder is gone.
#include "server/bridge_stream.h"
#include "server/segment_feed.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

namespace server = mivuno::server;
using server_test::exchange;
using server_test::splitAnswer;

namespace {

// A feed of two segments; its playlist records each wait it was asked for.
class ScriptedFeed final : public server::SegmentFeed {
  public:
    explicit ScriptedFeed(bool ready) : ready_(ready) {}
    std::optional<std::string> playlist(std::chrono::milliseconds wait) override {
        std::lock_guard<std::mutex> hold(lock_);
        waits.push_back(wait);
        if (!ready_) return std::nullopt;
        return std::string("#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:4.000,\n7.ts\n#EXTINF:4.000,\n8.ts\n");
    }
    std::shared_ptr<const std::string> segment(std::uint64_t sequence) override {
        if (sequence != 7 && sequence != 8) return nullptr;
        return std::make_shared<const std::string>(std::string(1000 * (sequence - 6), char('G' + sequence)));
    }
    std::vector<std::chrono::milliseconds> waitsAsked() {
        std::lock_guard<std::mutex> hold(lock_);
        return waits;
    }

  private:
    std::mutex lock_;
    bool ready_;
    std::vector<std::chrono::milliseconds> waits;
};

std::string get(const std::string& method, const std::string& path) {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

bool hasLine(const std::string& header, const std::string& line) {
    return header.find("\r\n" + line + "\r\n") != std::string::npos;
}

}  // namespace

TEST(SegmentServing, PlaylistAndSegmentsWithTypesLengthsAndAnyOrigin) {
    server_test::RunningServer running;
    ASSERT_NE(running.port, 0);
    auto feed = std::make_shared<ScriptedFeed>(true);
    const std::string playlist = server::addSegmentFeed(running.state, feed);
    ASSERT_EQ(playlist.rfind("/bridge/", 0), 0u);
    ASSERT_EQ(playlist.substr(playlist.size() - 11), "/index.m3u8");
    const std::string folder = playlist.substr(0, playlist.size() - 10);

    struct Case {
        std::string method, path, status, type, body;
    };
    const std::vector<Case> cases = {
        {"GET", playlist, "200 OK", "application/vnd.apple.mpegurl", "#EXTM3U"},
        {"HEAD", playlist, "200 OK", "application/vnd.apple.mpegurl", ""},
        {"GET", folder + "7.ts", "200 OK", "video/mp2t", std::string(1000, 'N')},
        {"GET", folder + "8.ts", "200 OK", "video/mp2t", std::string(2000, 'O')},
        {"HEAD", folder + "8.ts", "200 OK", "video/mp2t", ""},
        {"GET", folder + "9.ts", "404 Not Found", "", ""},
        {"GET", folder + "x7.ts", "404 Not Found", "", ""},
        {"GET", folder + "7.ts.ts", "404 Not Found", "", ""},
        {"GET", folder + "other.m3u8", "404 Not Found", "", ""},
        {"GET", "/bridge/0000000000000000/index.m3u8", "404 Not Found", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " " + c.path);
        const server_test::Answer answer = splitAnswer(exchange(running.port, {get(c.method, c.path)}));
        EXPECT_EQ(answer.header.rfind("HTTP/1.1 " + c.status + "\r\n", 0), 0u) << answer.header;
        if (c.status != "200 OK") continue;
        EXPECT_TRUE(hasLine(answer.header, "Content-Type: " + c.type)) << answer.header;
        EXPECT_TRUE(hasLine(answer.header, "Access-Control-Allow-Origin: *")) << answer.header;
        if (c.method == "GET") {
            EXPECT_EQ(answer.body.substr(0, c.body.size()), c.body);
            EXPECT_TRUE(hasLine(answer.header, "Content-Length: " + std::to_string(answer.body.size())));
        } else {
            EXPECT_TRUE(answer.body.empty());
        }
    }
    // A GET of the playlist may wait for its first segment; a HEAD never does.
    const auto waits = feed->waitsAsked();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_GT(waits[0].count(), 0);
    EXPECT_EQ(waits[1].count(), 0);
    // The segments' bytes are the video sent to the peer (the evidence a push is played).
    EXPECT_EQ(server::servedTo(running.state, "127.0.0.1").bytes, 3000u);

    server::removeBridgeFeed(running.state, playlist);
    const auto gone = splitAnswer(exchange(running.port, {get("GET", folder + "7.ts")}));
    EXPECT_EQ(gone.header.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u) << gone.header;
    EXPECT_TRUE(running.stop());
}

TEST(SegmentServing, APlaylistWithNothingYetIsUnavailable) {
    server_test::RunningServer running;
    ASSERT_NE(running.port, 0);
    const std::string playlist = server::addSegmentFeed(running.state, std::make_shared<ScriptedFeed>(false));
    const auto answer = splitAnswer(exchange(running.port, {get("GET", playlist)}));
    EXPECT_EQ(answer.header.rfind("HTTP/1.1 503 Service Unavailable\r\n", 0), 0u) << answer.header;
    EXPECT_TRUE(hasLine(answer.header, "Access-Control-Allow-Origin: *"));
    EXPECT_TRUE(running.stop());
}
