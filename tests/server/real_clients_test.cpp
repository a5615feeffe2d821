// Real HTTP clients against the media server on loopback: curl with and without byte ranges, and ffprobe
// reading a generated mp4 of a few hundred KB whose index sits at its end (so it seeks there by a range on a
// new connection, which stops the first transfer).
#include "server/media_address.h"
#include "server/media_server.h"

#include "test_kit.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace mivuno::server;
using namespace server_test;

namespace {

class RealClients : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_NE(server.port, 0); }
    void TearDown() override { EXPECT_TRUE(server.stop()); }
    std::string url(const std::string& name) { return mediaAddress("127.0.0.1", server.port, name); }

    TempDir dir;
    RunningServer server;
    MediaServerState& state = server.state;
};

}  // namespace

TEST_F(RealClients, CurlWholeRangesAndHead) {
    MIVUNO_REQUIRE_TOOL("curl");
    const std::string file = dir.file("clip one.mp4");
    ASSERT_TRUE(writePatternFile(file, 3'000'000));
    setMediaFile(state, file);
    struct Case {
        const char* range;  // nullptr: the whole file
        std::uint64_t first, count;
    };
    const Case cases[] = {{nullptr, 0, 3'000'000},
                          {"0-99", 0, 100},
                          {"2999000-", 2'999'000, 1000},
                          {"-100", 2'999'900, 100},
                          {"1000-1999", 1000, 1000}};
    for (const Case& c : cases) {
        const std::string out = dir.file("out");
        std::vector<std::string> argv{"curl", "-sS", "--fail", "--max-time", "15", "-o", out};
        if (c.range) argv.insert(argv.end(), {"-r", c.range});
        argv.push_back(url("clip one.mp4"));
        RunResult r = run(argv);
        ASSERT_EQ(r.status, 0) << (c.range ? c.range : "whole");
        EXPECT_TRUE(readFile(out) == patternBytes(c.first, c.count)) << (c.range ? c.range : "whole");
    }
    RunResult head = run({"curl", "-sS", "-I", "--max-time", "15", url("clip one.mp4")});
    ASSERT_EQ(head.status, 0);
    EXPECT_EQ(head.output.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << head.output;
    EXPECT_NE(head.output.find("Content-Length: 3000000\r\n"), std::string::npos) << head.output;
}

TEST_F(RealClients, FfprobeReadsAnMp4ThroughTheServer) {
    MIVUNO_REQUIRE_TOOL("ffmpeg");
    MIVUNO_REQUIRE_TOOL("ffprobe");
    const std::string file = dir.file("test.mp4");
    RunResult made =
        run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
             "testsrc=duration=2:size=320x240:rate=25,noise=alls=80:allf=t+u", "-pix_fmt", "yuv420p", file});
    ASSERT_EQ(made.status, 0);
    setMediaFile(state, file);
    RunResult probe = run({"ffprobe", "-v", "error", "-rw_timeout", "10000000", "-show_entries",
                           "stream=width,height,nb_frames", "-of", "csv=p=0", url("test.mp4")});
    ASSERT_EQ(probe.status, 0) << probe.output;
    EXPECT_EQ(probe.output, "320,240,50\n");
}
