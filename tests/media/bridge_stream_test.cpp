// The stream the television gets: the media server answers a bridge path from a pipeline feed. HEAD is
// answered at once without starting work; the first GET starts the one pipeline, a GET with a time restarts
// it there and is answered with the time range; an unknown bridge path is 404. The times of TimeSeekRange by
// table.
#include "server/bridge_stream.h"
#include "http/exchange.h"
#include "media/bridge_feed.h"
#include "media_fixtures.h"
#include "server/media_server.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace media = mivuno::media;
namespace server = mivuno::server;
namespace http = mivuno::http;
namespace mt = mivuno::mediatest;
using std::chrono::milliseconds;

namespace {

http::Outcome ask(std::uint16_t port, const std::string& request) {
    http::Connection connection("127.0.0.1", port);
    http::ExchangeOptions options;
    options.deadlineMs = 60000;
    options.limits.body = 16 * 1024 * 1024;
    options.limits.total = 32 * 1024 * 1024;
    return connection.exchange(request, options);
}

std::string request(const std::string& method, const std::string& path, const std::string& extra = "") {
    return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "Connection: close\r\n\r\n";
}

}  // namespace

TEST(MediaBridgeStream, NptTimesByTable) {
    struct Case {
        const char* value;
        std::optional<long> ms;
    };
    const std::vector<Case> cases = {
        {"npt=0-", 0},
        {"npt=12.5-", 12500},
        {" npt=1:02:03.250-", 3723250},
        {"npt=30-40", 30000},
        {"npt=0.1234-", 123},
        {"npt=-", std::nullopt},
        {"npt=1:60:00-", std::nullopt},
        {"bytes=0-", std::nullopt},
        {"npt=5", std::nullopt},
        {"npt=abc-", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const auto got = server::parseNptStart(c.value);
        ASSERT_EQ(got.has_value(), c.ms.has_value());
        if (got) {
            EXPECT_EQ(got->count(), *c.ms);
        }
    }
    EXPECT_EQ(server::nptAnswer(milliseconds(2000), milliseconds(4000)),
              "npt=0:00:02.000-0:00:03.999/0:00:04.000");
    EXPECT_EQ(server::nptAnswer(milliseconds(0), std::nullopt), "npt=0:00:00.000-/*");
}

TEST(MediaBridgeStream, HeadAtOnceGetStartsTheOnePipelineSeekRestartsIt) {
    if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    server::MediaServerState state;
    ASSERT_EQ(server::startMediaServer(state), 0);
    const std::uint16_t port = server::mediaServerPort(state);
    ASSERT_NE(port, 0);

    media::PipelineSetup setup{.source = {mt::fixtures().mkvHevcAac, "", ""},
                               .decision = {media::Path::videoTranscode, true, false},
                               .videoThreads = 1};
    auto feed = std::make_shared<media::PipelineFeed>(setup, false, milliseconds(4000));
    const std::string path = server::addBridgeFeed(state, feed);
    EXPECT_EQ(path.rfind("/bridge/", 0), 0u);

    const http::Outcome head = ask(port, request("HEAD", path));
    ASSERT_TRUE(head.complete());
    EXPECT_EQ(head.reply.status, 200);
    EXPECT_EQ(head.reply.header("Content-Type").value_or(""), "video/mpeg");
    EXPECT_EQ(head.reply.header("transferMode.dlna.org").value_or(""), "Streaming");
    EXPECT_NE(head.reply.header("contentFeatures.dlna.org").value_or("").find("DLNA.ORG_OP=10;DLNA.ORG_CI=1"),
              std::string::npos);
    EXPECT_FALSE(head.reply.header("Content-Length"));
    EXPECT_EQ(feed->pipelinesStarted(), 0);  // HEAD starts no work

    const http::Outcome whole = ask(port, request("GET", path));
    ASSERT_TRUE(whole.complete()) << http::endingName(whole.ending);
    EXPECT_EQ(feed->pipelinesStarted(), 1);
    const mt::Judged j = mt::judge(whole.reply.body, "served.ts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_GE(j.videoPackets, 95u);
    EXPECT_GT(server::servedTo(state, "127.0.0.1").bytes, 0u);

    const http::Outcome later = ask(port, request("GET", path, "TimeSeekRange.dlna.org: npt=2-\r\n"));
    ASSERT_TRUE(later.complete());
    EXPECT_EQ(feed->pipelinesStarted(), 2);
    EXPECT_EQ(later.reply.header("TimeSeekRange.dlna.org").value_or(""),
              "npt=0:00:02.000-0:00:03.999/0:00:04.000");
    const mt::Judged k = mt::judge(later.reply.body, "served_at_2s.ts");
    EXPECT_EQ(k.decodeErrors, 0);
    EXPECT_LT(k.videoPackets, 70u);

    const http::Outcome unknown = ask(port, request("GET", "/bridge/0000000000000000.ts"));
    ASSERT_TRUE(unknown.complete());
    EXPECT_EQ(unknown.reply.status, 404);

    server::removeBridgeFeed(state, path);
    const http::Outcome removed = ask(port, request("HEAD", path));
    EXPECT_EQ(removed.reply.status, 404);
    feed->stop();
    EXPECT_FALSE(feed->running());
    server::shutdownMediaServer(state);
}

TEST(MediaBridgeStream, PipelineEndsWhenTheLastConnectionHasLingered) {
    if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    media::PipelineSetup setup{.source = {mt::fixtures().mkvH264Aac, "", ""},
                               .decision = {media::Path::remux, false, false},
                               .bufferLimit = 64 * 1024};  // the pipeline waits on its full buffer
    media::PipelineFeed feed(setup, false, milliseconds(3000), milliseconds(50));
    ASSERT_TRUE(feed.begin(std::nullopt));
    std::uint8_t chunk[4096];
    std::size_t got = 0;
    for (int i = 0; i < 100 && got == 0; ++i) feed.read(chunk, sizeof chunk, milliseconds(100), got);
    EXPECT_GT(got, 0u);
    EXPECT_TRUE(feed.running());
    feed.connectionClosed();
    EXPECT_TRUE(feed.waitForEnd(milliseconds(10000)));
    EXPECT_FALSE(feed.running());
    EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::stopped);
}

// A seek while no television is connected (it reconnects after the seek) starts the pipeline at the target
// and keeps it for the linger time: the GET without a time that follows joins it and gets the stream from the
// target to the end.
TEST(MediaBridgeStream, AGetAfterASeekJoinsThePipelineAtTheTarget) {
    if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    media::PipelineSetup setup{.source = {mt::fixtures().mkvH264Aac, "", ""},
                               .decision = {media::Path::remux, false, false},
                               .bufferLimit = 64 * 1024};  // the pipeline waits on its full buffer
    media::PipelineFeed feed(setup, false, milliseconds(3000));
    ASSERT_TRUE(feed.seek(milliseconds(2000)));
    ASSERT_TRUE(feed.begin(std::nullopt));
    std::string bytes;
    std::uint8_t chunk[16 * 1024];
    std::size_t got = 0;
    for (int reads = 0; reads < 2000; ++reads) {
        if (feed.read(chunk, sizeof chunk, milliseconds(50), got) == server::BridgeFeed::Read::ended) break;
        bytes.append(reinterpret_cast<const char*>(chunk), got);
    }
    feed.connectionClosed();
    EXPECT_EQ(feed.pipelinesStarted(), 1);
    EXPECT_EQ(feed.startedAt(), milliseconds(2000));
    EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::done) << media::failureText(feed.lastFailure());
    const mt::Judged j = mt::judge(bytes, "after_seek.ts");
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_LT(j.videoPackets, 70u);  // 3 s at 25 frames a second: the first second is not sent
    EXPECT_GE(j.videoPackets, 20u);
}
