// The bridge's HLS output on ffmpeg-made fixtures: a pipeline writing into a segment store (a remux of the
// MKV and a video transcode), each segment read alone back through the FFmpeg libraries (it begins with a
// PAT and decodes with no error), their durations adding up to the source's, the copied video unit for unit
// the source's; and the HLS feed a session holds (start, the playlist to its end, a seek, an idle stop and
// the restart at the next playlist request, nothing left running).
#include "media/bridge_feed.h"
#include "media/hls_segments.h"
#include "media/pipeline.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace media = mivuno::media;
namespace mt = mivuno::mediatest;
using std::chrono::milliseconds;

namespace {

class MediaHls : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    }
};

// The PID of the first MPEG-TS packet (0: the PAT); -1 when the bytes do not begin with one.
int firstPid(const std::string& bytes) {
    if (bytes.size() < 188 || static_cast<unsigned char>(bytes[0]) != 0x47) return -1;
    return (static_cast<unsigned char>(bytes[1]) & 0x1F) << 8 | static_cast<unsigned char>(bytes[2]);
}

struct Listed {
    std::vector<std::uint64_t> sequences;
    std::vector<double> durations;
    int discontinuities = 0;
    bool ended = false;
};

Listed readPlaylist(const std::string& text) {
    Listed listed;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("#EXTINF:", 0) == 0) listed.durations.push_back(std::atof(line.c_str() + 8));
        if (line == "#EXT-X-DISCONTINUITY") ++listed.discontinuities;
        if (line == "#EXT-X-ENDLIST") listed.ended = true;
        if (!line.empty() && line[0] != '#') listed.sequences.push_back(std::stoull(line));
    }
    return listed;
}

// What a player does: reads the playlist and fetches the segments in order as they come (a writer of a file
// waits for it), from first until the playlist ends.
template <typename Feed>
std::vector<std::string> fetchAll(Feed& feed, std::uint64_t first = 0) {
    std::vector<std::string> got;
    std::uint64_t next = first;
    for (int rounds = 0; rounds < 1000; ++rounds) {
        const auto text = feed.playlist(milliseconds(30000));
        if (!text) break;
        const Listed listed = readPlaylist(*text);
        bool fetched = false;
        for (const std::uint64_t sequence : listed.sequences) {
            if (sequence < next) continue;
            const auto bytes = feed.segment(sequence);
            if (!bytes) return got;
            got.push_back(*bytes);
            next = sequence + 1;
            fetched = true;
        }
        if (!fetched && listed.ended) break;
        if (!fetched) feed.waitForSegment(next, milliseconds(30000));
    }
    return got;
}

}  // namespace

// One codec thread: see pipeline_test.cpp (the libraries' own threads hide their hand-overs from
// ThreadSanitizer).
TEST_F(MediaHls, PipelineCutsSegmentsThatEachDecodeAlone) {
    struct Case {
        const char* name;
        std::string file;
        media::Decision decision;
        double seconds;  // the source's duration
        std::size_t segments;
        bool copied;  // the video is the source's, unit for unit
    };
    const std::vector<Case> cases = {
        {"remux mkv", mt::fixtures().mkvH264Aac, {media::Path::remux, false, false}, 3.0, 3, true},
        {"transcode hevc",
         mt::fixtures().mkvHevcAac,
         {media::Path::videoTranscode, true, false},
         4.0,
         2,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto store = std::make_shared<media::SegmentStore>(
            false, media::SegmentLimits{
                       .window = 100, .ahead = 1, .target = milliseconds(1000), .targetDuration = 2});
        media::Pipeline pipeline(
            {.source = {c.file, "", ""}, .decision = c.decision, .videoThreads = 1, .segments = store});
        ASSERT_TRUE(pipeline.start());
        const std::vector<std::string> segments = fetchAll(*store);
        ASSERT_TRUE(pipeline.waitForEnd(milliseconds(60000)));
        EXPECT_EQ(pipeline.end(), media::PipelineEnd::done) << media::failureText(pipeline.failure());
        const Listed listed = readPlaylist(store->playlist(milliseconds(0)).value_or(""));
        EXPECT_TRUE(listed.ended);
        ASSERT_EQ(segments.size(), c.segments) << store->playlist(milliseconds(0)).value_or("");
        ASSERT_EQ(listed.durations.size(), c.segments);
        double total = 0;
        std::vector<std::string> nals;
        std::size_t videoPackets = 0;
        for (std::size_t k = 0; k < segments.size(); ++k) {
            SCOPED_TRACE("segment " + std::to_string(k));
            EXPECT_EQ(firstPid(segments[k]), 0);
            EXPECT_LE(listed.durations[k], 2.0);
            total += listed.durations[k];
            const mt::Judged j = mt::judge(segments[k], std::string(c.name) + std::to_string(k) + ".ts");
            ASSERT_TRUE(j.opened);
            EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
            EXPECT_EQ(j.decodeErrors, 0);
            EXPECT_TRUE(j.continuous);
            nals.insert(nals.end(), j.videoNals.begin(), j.videoNals.end());
            videoPackets += j.videoPackets;
        }
        EXPECT_NEAR(total, c.seconds, 0.1);
        EXPECT_GE(videoPackets, std::size_t(c.seconds * 25) - 1);
        if (c.copied) {
            EXPECT_TRUE(mt::sameNals(nals, mt::sourceVideoNals({c.file})));
        }
    }
}

// A file through the feed as a receiver plays it: the first pipeline starts before the first request, the
// segments come in order until the end list; a Seek restarts the pipeline at the time into the same playlist
// (the sequence goes on, the first new segment is marked as a discontinuity). A live feed has no Seek.
TEST_F(MediaHls, FeedPlaysToTheEndAndASeekGoesOnInTheSamePlaylist) {
    const std::size_t threads = mt::runningThreads();
    const std::size_t descriptors = mt::openDescriptors();
    {
        const media::SegmentLimits limits{.ahead = 1, .target = milliseconds(1000), .targetDuration = 2};
        media::HlsFeed feed(
            {.source = {mt::fixtures().mkvH264Aac, "", ""}, .decision = {media::Path::remux, false, false}},
            false, std::chrono::seconds(30), limits);
        EXPECT_FALSE(feed.transcoded());
        ASSERT_TRUE(feed.start());
        const std::vector<std::string> whole = fetchAll(feed);
        EXPECT_EQ(whole.size(), 3u);
        ASSERT_TRUE(feed.waitForEnd(milliseconds(60000)));
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::done) << media::failureText(feed.lastFailure());
        EXPECT_TRUE(readPlaylist(feed.playlist(milliseconds(0)).value_or("")).ended);

        ASSERT_TRUE(feed.seek(milliseconds(2000)));
        EXPECT_EQ(feed.startedAt(), milliseconds(2000));
        EXPECT_EQ(feed.pipelinesStarted(), 2);
        const Listed after = readPlaylist(feed.playlist(milliseconds(30000)).value_or(""));
        ASSERT_FALSE(after.sequences.empty())
            << media::failureText(feed.lastFailure()) << int(feed.lastEnd());
        EXPECT_EQ(after.sequences.front(), 3u);
        EXPECT_EQ(after.discontinuities, 1);
        const std::vector<std::string> later = fetchAll(feed, 3);
        ASSERT_FALSE(later.empty());
        EXPECT_LT(later.size(), whole.size());  // the first second is not made again
        for (std::size_t k = 0; k < later.size(); ++k) {
            const mt::Judged j = mt::judge(later[k], "after_seek" + std::to_string(k) + ".ts");
            EXPECT_EQ(firstPid(later[k]), 0);
            EXPECT_EQ(j.decodeErrors, 0);
            EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
        }
        ASSERT_TRUE(feed.waitForEnd(milliseconds(60000)));
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::done) << media::failureText(feed.lastFailure());

        media::HlsFeed live(
            {.source = {mt::fixtures().mkvH264Aac, "", ""}, .decision = {media::Path::remux, false, false}},
            true);
        EXPECT_TRUE(live.live());
        EXPECT_FALSE(live.seek(milliseconds(1000)));
        EXPECT_EQ(live.pipelinesStarted(), 0);
    }
    EXPECT_EQ(mt::runningThreads(), threads);
    EXPECT_EQ(mt::openDescriptors(), descriptors);
}

// A receiver that stops asking: the pipeline (held back, waiting for the player) is stopped after the idle
// time; the next playlist request starts one again where the player had fetched to, into the same playlist.
// stop() ends the pipeline for good, and nothing is left running once the feed is gone.
TEST_F(MediaHls, IdleFeedStopsAndTheNextPlaylistRequestStartsItAgain) {
    const std::size_t threads = mt::runningThreads();
    const std::size_t descriptors = mt::openDescriptors();
    // Six one-second groups of pictures: the writer, one segment ahead, is still held back when the player
    // pauses after the first.
    const std::string clip = mt::fixtures().folder + "/idle-six-seconds.mkv";
    ASSERT_TRUE(mt::makeWithFfmpeg({"-f", "lavfi", "-i", "testsrc=size=160x120:rate=25", "-t", "6", "-c:v",
                                    "libx264", "-preset", "ultrafast", "-g", "25", clip}));
    {
        const media::SegmentLimits limits{.ahead = 1, .target = milliseconds(1000), .targetDuration = 2};
        media::HlsFeed feed({.source = {clip, "", ""}, .decision = {media::Path::remux, false, false}}, false,
                            milliseconds(1000), limits);
        ASSERT_TRUE(feed.start());
        ASSERT_TRUE(feed.waitForSegment(0, milliseconds(30000)));
        ASSERT_TRUE(feed.segment(0));                       // the player has the first second, then pauses
        ASSERT_TRUE(feed.waitForEnd(milliseconds(60000)));  // nothing more fetched: the idle watch stops it
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::stopped);
        EXPECT_FALSE(feed.running());

        const Listed again = readPlaylist(feed.playlist(milliseconds(30000)).value_or(""));
        EXPECT_EQ(feed.pipelinesStarted(), 2);
        EXPECT_NEAR(double(feed.startedAt().count()), 1000.0, 100.0);
        ASSERT_FALSE(again.sequences.empty());
        const std::uint64_t first = again.sequences.front();
        EXPECT_GE(first, 1u);  // the first run made segment 0 (and more, held back)
        EXPECT_EQ(again.discontinuities, 1);
        EXPECT_EQ(fetchAll(feed, first).size(), 5u);  // the five seconds the player had not fetched
        ASSERT_TRUE(feed.waitForEnd(milliseconds(60000)));
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::done) << media::failureText(feed.lastFailure());

        ASSERT_TRUE(feed.seek(milliseconds(1000)));
        feed.stop();
        EXPECT_EQ(feed.lastEnd(), media::PipelineEnd::stopped);
        feed.playlist(milliseconds(0));
        EXPECT_EQ(feed.pipelinesStarted(), 3);  // a stop is not an idle stop: nothing starts again
    }
    EXPECT_EQ(mt::runningThreads(), threads);
    EXPECT_EQ(mt::openDescriptors(), descriptors);
}
