// The bridge's pipeline on ffmpeg-made fixtures: remux, audio and video transcode, a restart at a time, a
// live HLS relayed from a loopback server (with and without the User-Agent it demands), and bad sources. Each
// output is read back through the FFmpeg libraries: MPEG-TS, H.264 + AAC, continuous timestamps, no decoding
// error, and the video's NAL units identical to the source's where the path copies them.
#include "media/pipeline.h"
#include "media/probe.h"
#include "media_fixtures.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace media = mivuno::media;
namespace mt = mivuno::mediatest;

namespace {

class MediaPipeline : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mt::fixtures().made) GTEST_SKIP() << "ffmpeg could not make the fixtures";
    }
};

media::Decision copyAll(media::Path path) {
    return {path, false, false};
}

media::SourceRequest at(const std::string& address) {
    return {address, "", ""};
}

std::string runToEnd(media::PipelineSpec spec, media::PipelineEnd& end, std::string& error) {
    media::Pipeline pipeline(std::move(spec));
    EXPECT_TRUE(pipeline.start());
    std::string out = mt::collect(pipeline);
    pipeline.stop();
    end = pipeline.end();
    error = pipeline.error();
    return out;
}

// The loopback HLS server of hls_server.py over the fixtures' segments.
class HlsServer {
  public:
    explicit HlsServer(const std::string& userAgent = "") {
        std::vector<std::string> argv = {"python3", MIVUNO_HLS_SERVER, mt::fixtures().hlsFolder};
        if (!userAgent.empty()) argv.insert(argv.end(), {"--user-agent", userAgent});
        child_.emplace(argv);
        if (const auto line = child_->readLine(10000)) port_ = *line;
    }
    bool running() const { return !port_.empty(); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + port_ + "/" + path; }

  private:
    std::optional<mivuno::testkit::ChildProcess> child_;
    std::string port_;
};

std::vector<std::string> segmentFiles() {
    std::vector<std::string> files;
    for (int k = 0; k < 6; ++k)
        files.push_back(mt::fixtures().hlsFolder + "/seg" + std::to_string(k) + ".ts");
    return files;
}

}  // namespace

TEST_F(MediaPipeline, CopyingPathsKeepTheVideoAndMakeOneContinuousTs) {
    struct Case {
        const char* name;
        std::string file;
        media::Decision decision;
        std::string audio;
    };
    const std::vector<Case> cases = {
        {"remux mkv h264 aac", mt::fixtures().mkvH264Aac, copyAll(media::Path::remux), "aac"},
        {"audio transcode ac3 5.1",
         mt::fixtures().mkvH264Ac3,
         {media::Path::audioTranscode, false, true},
         "aac"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::PipelineEnd end{};
        std::string error;
        const std::string out = runToEnd({.source = at(c.file), .decision = c.decision}, end, error);
        EXPECT_EQ(end, media::PipelineEnd::done) << error;
        const mt::Judged j = mt::judge(out, std::string(c.name) + ".ts");
        ASSERT_TRUE(j.opened);
        EXPECT_EQ(j.format, "mpegts");
        EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", c.audio}));
        EXPECT_EQ(j.channels, 2);
        EXPECT_EQ(j.decodeErrors, 0);
        EXPECT_TRUE(j.continuous);
        EXPECT_TRUE(mt::sameNals(j.videoNals, mt::sourceVideoNals({c.file})));
        EXPECT_GT(j.videoPackets, 70u);
    }
}

// One codec thread: the libraries' own threads hand buffers on through atomics that ThreadSanitizer cannot
// see in the uninstrumented libraries (it would report each hand-over as a race).
TEST_F(MediaPipeline, HevcIsTranscodedToH264HighAndRestartsAtATime) {
    const media::Decision transcode{media::Path::videoTranscode, true, false};
    media::PipelineEnd end{};
    std::string error;
    const std::string out = runToEnd(
        {.source = at(mt::fixtures().mkvHevcAac), .decision = transcode, .videoThreads = 1}, end, error);
    EXPECT_EQ(end, media::PipelineEnd::done) << error;
    const mt::Judged j = mt::judge(out, "hevc.ts");
    ASSERT_TRUE(j.opened);
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.videoProfile, FF_PROFILE_H264_HIGH);
    EXPECT_LE(j.videoLevel, 41);
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_TRUE(j.continuous);
    EXPECT_GE(j.videoPackets, 95u);  // 4 s at 25 frames a second, none lost

    const std::string later = runToEnd({.source = at(mt::fixtures().mkvHevcAac),
                                        .decision = transcode,
                                        .start = std::chrono::milliseconds(2000),
                                        .videoThreads = 1},
                                       end, error);
    EXPECT_EQ(end, media::PipelineEnd::done) << error;
    const mt::Judged k = mt::judge(later, "hevc_at_2s.ts");
    ASSERT_TRUE(k.opened);
    EXPECT_EQ(k.decodeErrors, 0);
    EXPECT_LT(k.videoPackets, 70u);  // the first two seconds are not sent again
    EXPECT_GE(k.videoPackets, 40u);
}

TEST_F(MediaPipeline, LiveHlsIsRelayedWholeAndInOrder) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    media::PipelineEnd end{};
    std::string error;
    const std::string out = runToEnd(
        {.source = at(server.url("live.m3u8")), .decision = copyAll(media::Path::relay)}, end, error);
    EXPECT_EQ(end, media::PipelineEnd::done) << error;
    const mt::Judged j = mt::judge(out, "live.ts");
    ASSERT_TRUE(j.opened);
    EXPECT_EQ(j.format, "mpegts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_TRUE(j.continuous);
    EXPECT_TRUE(mt::sameNals(j.videoNals, mt::sourceVideoNals(segmentFiles())));
}

TEST_F(MediaPipeline, MasterPlaylistGivesTheTallestVariantThatFits) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        int maxHeight;
        int height;
    };
    for (const Case c : {Case{1080, 240}, Case{200, 120}}) {
        SCOPED_TRACE(c.maxHeight);
        media::PipelineEnd end{};
        std::string error;
        const std::string out = runToEnd({.source = at(server.url("master.m3u8")),
                                          .decision = copyAll(media::Path::relay),
                                          .maxHeight = c.maxHeight},
                                         end, error);
        EXPECT_EQ(end, media::PipelineEnd::done) << error;
        const mt::Judged j = mt::judge(out, "master_" + std::to_string(c.maxHeight) + ".ts");
        ASSERT_TRUE(j.opened);
        EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
        EXPECT_EQ(j.height, c.height);
        EXPECT_EQ(j.decodeErrors, 0);
        EXPECT_GT(j.videoPackets, 140u);  // the whole six seconds of one variant
    }
}

TEST_F(MediaPipeline, HeaderBoundChannelPlaysOnlyWithItsUserAgent) {
    HlsServer server("MivunoTestTV/1.0");
    ASSERT_TRUE(server.running());
    media::PipelineEnd end{};
    std::string error;
    const std::string refused = runToEnd(
        {.source = at(server.url("live.m3u8")), .decision = copyAll(media::Path::relay)}, end, error);
    EXPECT_EQ(end, media::PipelineEnd::failed);
    EXPECT_EQ(error, "HTTP 403 Forbidden");
    EXPECT_TRUE(refused.empty());

    const media::SourceRequest request{server.url("live.m3u8"), "MivunoTestTV/1.0", ""};
    const media::ProbeResult probed = media::probeSource(request);
    ASSERT_TRUE(probed.ok) << probed.error;
    EXPECT_EQ(probed.container, media::Container::hls);
    EXPECT_TRUE(probed.live);
    EXPECT_TRUE(probed.needsHeaders);

    const std::string out =
        runToEnd({.source = request, .decision = copyAll(media::Path::relay)}, end, error);
    EXPECT_EQ(end, media::PipelineEnd::done) << error;
    const mt::Judged j = mt::judge(out, "agent.ts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
}

TEST_F(MediaPipeline, BadSourcesEndWithAMessageAndLeaveNothingBehind) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        const char* name;
        std::string address;
        const char* error;  // nullptr: any message
    };
    const std::vector<Case> cases = {
        {"not media", mt::fixtures().notMedia, "not media"},
        {"404", server.url("missing.ts"), "HTTP 404 Not Found"},
        {"endless html", server.url("endless.html"), nullptr},
        {"playlist loop", server.url("loop.m3u8"), nullptr},
        {"truncated", mt::fixtures().truncated, nullptr},
        {"header with a line break", "http://127.0.0.1:1/a.ts",
         "the User-Agent or Referer holds a control character"},
    };
    const std::size_t descriptors = mt::openDescriptors();
    const std::size_t threads = mt::runningThreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::PipelineSpec spec{.source = at(c.address),
                                 .decision = copyAll(media::Path::relay),
                                 .silence = std::chrono::milliseconds(4000)};
        if (std::string(c.name) == "header with a line break") spec.source.userAgent = "TV\r\nX-Evil: 1";
        media::PipelineEnd end{};
        std::string error;
        const std::string out = runToEnd(spec, end, error);
        EXPECT_TRUE(end == media::PipelineEnd::failed || end == media::PipelineEnd::silent);
        EXPECT_FALSE(error.empty());
        if (c.error) {
            EXPECT_EQ(error, c.error);
        }
        const media::ProbeResult probed =
            media::probeSource(spec.source, {.timeout = std::chrono::milliseconds(4000)});
        EXPECT_FALSE(probed.ok);
        EXPECT_FALSE(probed.error.empty());
    }
    EXPECT_EQ(mt::openDescriptors(), descriptors);
    EXPECT_EQ(mt::runningThreads(), threads);
}

TEST_F(MediaPipeline, StopEndsARunningPipelineAtOnce) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    const std::size_t threads = mt::runningThreads();
    {
        media::Pipeline pipeline({.source = at(server.url("live.m3u8")),
                                  .decision = copyAll(media::Path::relay),
                                  .bufferLimit = 2 * 1024 * 1024});
        ASSERT_TRUE(pipeline.start());
        std::uint8_t chunk[4096];
        std::size_t got = 0;
        for (int i = 0; i < 100 && got == 0; ++i)
            pipeline.read(chunk, sizeof chunk, std::chrono::milliseconds(100), got);
        EXPECT_GT(got, 0u);
        pipeline.stop();
        EXPECT_EQ(pipeline.end(), media::PipelineEnd::stopped);
    }
    EXPECT_EQ(mt::runningThreads(), threads);
}
