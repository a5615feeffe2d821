// The bridge's pipeline on ffmpeg-made fixtures: remux, audio and video transcode, a restart at a time, a
// live HLS, an AES-128 HLS and a DASH source relayed from a loopback server (with and without the User-Agent
// it demands), a master playlist's variant by the Sink, a live source outrunning its reader, bad sources, and
// hostile playlists that pass a bound of the fetch guard.
// Each output is read back through the FFmpeg libraries: MPEG-TS, H.264 + AAC, continuous timestamps, no
// decoding error, and the video's NAL units identical to the source's where the path copies them.
#include "media/pipeline.h"
#include "http/exchange.h"
#include "media/fetch_guard.h"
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

std::string runToEnd(media::PipelineSetup setup, media::PipelineEnd& end, media::SourceFailure& failure) {
    media::Pipeline pipeline(std::move(setup));
    EXPECT_TRUE(pipeline.start());
    std::string out = mt::collect(pipeline);
    pipeline.stop();
    end = pipeline.end();
    failure = pipeline.failure();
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
    // The requests the server has answered so far; -1 when it cannot tell.
    int requests() const {
        mivuno::http::Connection connection("127.0.0.1", static_cast<std::uint16_t>(std::stoi(port_)));
        const mivuno::http::Outcome asked =
            connection.exchange("GET /requests HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n", {});
        return asked.complete() && asked.reply.status == 200 ? std::atoi(asked.reply.body.c_str()) : -1;
    }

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
        media::SourceFailure failure;
        const std::string out = runToEnd({.source = at(c.file), .decision = c.decision}, end, failure);
        EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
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
    media::SourceFailure failure;
    const std::string out = runToEnd(
        {.source = at(mt::fixtures().mkvHevcAac), .decision = transcode, .videoThreads = 1}, end, failure);
    EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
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
                                       end, failure);
    EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
    const mt::Judged k = mt::judge(later, "hevc_at_2s.ts");
    ASSERT_TRUE(k.opened);
    EXPECT_EQ(k.decodeErrors, 0);
    EXPECT_LT(k.videoPackets, 70u);  // the first two seconds are not sent again
    EXPECT_GE(k.videoPackets, 40u);
}

// Streaming sources over loopback: a live HLS with a sliding window, a VOD HLS whose segments are AES-128
// encrypted (the key fetched from the address the playlist names), DASH through libavformat's reader.
TEST_F(MediaPipeline, StreamingSourcesAreRelayedWholeAndInOrder) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        const char* path;
        std::vector<std::string> sourceFiles;  // what the video must be, unit for unit
    };
    const std::vector<Case> cases = {
        {"live.m3u8", segmentFiles()},
        {"aes.m3u8", segmentFiles()},
        {"stream.mpd", {mt::fixtures().mkvH264Aac}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        media::PipelineEnd end{};
        media::SourceFailure failure;
        const std::string out = runToEnd(
            {.source = at(server.url(c.path)), .decision = copyAll(media::Path::relay)}, end, failure);
        EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
        const mt::Judged j = mt::judge(out, std::string(c.path) + ".ts");
        ASSERT_TRUE(j.opened);
        EXPECT_EQ(j.format, "mpegts");
        EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
        EXPECT_EQ(j.decodeErrors, 0);
        EXPECT_TRUE(j.continuous);
        EXPECT_TRUE(mt::sameNals(j.videoNals, mt::sourceVideoNals(c.sourceFiles)));
    }
}

// master.m3u8 lists 320x240, 1280x720 and 160x120 variants (in that order).
TEST_F(MediaPipeline, MasterPlaylistGivesTheTallestVariantTheSinkAllows) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    struct Case {
        std::vector<std::string> profiles;
        int height;
    };
    const std::vector<Case> cases = {
        {{}, 720},                          // unknown: up to 1080
        {{"AVC_TS_MP_HD_AAC"}, 720},        // 1080
        {{"AVC_TS_MP_SD_AAC_MULT5"}, 240},  // 576
        {{"AVC_MP4_BL_QCIF15_AAC"}, 120},   // 144
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.profiles));
        media::PipelineEnd end{};
        media::SourceFailure failure;
        const std::string out = runToEnd({.source = at(server.url("master.m3u8")),
                                          .decision = copyAll(media::Path::relay),
                                          .maxHeight = media::pictureHeightLimit(c.profiles)},
                                         end, failure);
        EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
        const mt::Judged j = mt::judge(out, "master_" + std::to_string(c.height) + ".ts");
        ASSERT_TRUE(j.opened);
        EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
        EXPECT_EQ(j.height, c.height);
        EXPECT_EQ(j.decodeErrors, 0);
        // the whole of one variant: 2 s at 720 lines, 6 s else
        EXPECT_GT(j.videoPackets, c.height == 720 ? 45u : 140u);
    }
}

// A reader that takes nothing while the buffer fills, and all of it once the pipeline has had to drop: the
// live source keeps running ahead of it. Each drop loses the rest of a group of pictures and goes on at a
// key frame, so the output stays one valid MPEG-TS.
TEST_F(MediaPipeline, LiveSourceAheadOfASlowReaderLosesWholeGroupsOnly) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    media::Pipeline pipeline({.source = at(server.url("live.m3u8")),
                              .decision = copyAll(media::Path::relay),
                              .bufferLimit = 64 * 1024});
    ASSERT_TRUE(pipeline.start());
    std::string out;
    std::uint8_t chunk[16 * 1024];
    std::uint64_t seen = 0;
    for (int round = 0; round < 100 && pipeline.end() == media::PipelineEnd::running; ++round) {
        pipeline.waitForDropped(seen, std::chrono::milliseconds(5000));
        seen = pipeline.segmentsDropped();
        std::size_t got = 0;
        while (pipeline.read(chunk, sizeof chunk, std::chrono::milliseconds(0), got) ==
               media::StreamBuffer::ReadStatus::bytes)
            out.append(reinterpret_cast<const char*>(chunk), got);
    }
    out += mt::collect(pipeline);
    pipeline.stop();
    EXPECT_EQ(pipeline.end(), media::PipelineEnd::done) << media::failureText(pipeline.failure());
    EXPECT_GT(pipeline.segmentsDropped(), 0u);
    const mt::Judged j = mt::judge(out, "slow_reader.ts");
    ASSERT_TRUE(j.opened);
    EXPECT_EQ(j.format, "mpegts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
    EXPECT_TRUE(j.rising);
    int cuts = 0;
    EXPECT_TRUE(mt::cutAtGroups(j.videoNals, mt::sourceVideoNals(segmentFiles()), cuts));
    EXPECT_GT(cuts, 0);
    EXPECT_GT(j.videoPackets, 40u) << "more than the key frames arrive";  // of 150
}

TEST_F(MediaPipeline, HeaderBoundChannelPlaysOnlyWithItsUserAgent) {
    HlsServer server("MivunoTestTV/1.0");
    ASSERT_TRUE(server.running());
    media::PipelineEnd end{};
    media::SourceFailure failure;
    const std::string refused = runToEnd(
        {.source = at(server.url("live.m3u8")), .decision = copyAll(media::Path::relay)}, end, failure);
    EXPECT_EQ(end, media::PipelineEnd::failed);
    EXPECT_EQ(failure, (media::SourceFailure{media::FailureKind::httpStatus, 403}));
    EXPECT_TRUE(refused.empty());

    const media::SourceRequest request{server.url("live.m3u8"), "MivunoTestTV/1.0", ""};
    const media::ProbeResult probed = media::probeSource(request);
    ASSERT_TRUE(probed.ok) << media::failureText(probed.failure);
    EXPECT_EQ(probed.container, media::Container::hls);
    EXPECT_TRUE(probed.live);
    EXPECT_TRUE(probed.needsHeaders);

    const std::string out =
        runToEnd({.source = request, .decision = copyAll(media::Path::relay)}, end, failure);
    EXPECT_EQ(end, media::PipelineEnd::done) << media::failureText(failure);
    const mt::Judged j = mt::judge(out, "agent.ts");
    EXPECT_EQ(j.codecs, (std::vector<std::string>{"h264", "aac"}));
    EXPECT_EQ(j.decodeErrors, 0);
}

TEST_F(MediaPipeline, BadSourcesEndWithTheirKindAndLeaveNothingBehind) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    using K = media::FailureKind;
    struct Case {
        const char* name;
        std::string address;
        std::optional<media::SourceFailure> failure;  // none: any failure
    };
    const std::vector<Case> cases = {
        {"not media", mt::fixtures().notMedia, media::SourceFailure{K::notMedia}},
        {"404", server.url("missing.ts"), media::SourceFailure{K::httpStatus, 404}},
        {"endless html", server.url("endless.html"), std::nullopt},
        {"playlist loop", server.url("loop.m3u8"), media::SourceFailure{K::playlistLoop}},
        {"truncated", mt::fixtures().truncated, std::nullopt},
        {"header with a line break", "http://127.0.0.1:1/a.ts", media::SourceFailure{K::unsafeHeader}},
    };
    const std::size_t descriptors = mt::openDescriptors();
    const std::size_t threads = mt::runningThreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        media::PipelineSetup setup{.source = at(c.address),
                                   .decision = copyAll(media::Path::relay),
                                   .silence = std::chrono::milliseconds(4000)};
        if (std::string(c.name) == "header with a line break") setup.source.userAgent = "TV\r\nX-Evil: 1";
        media::PipelineEnd end{};
        media::SourceFailure failure;
        const std::string out = runToEnd(setup, end, failure);
        EXPECT_TRUE(end == media::PipelineEnd::failed || end == media::PipelineEnd::silent);
        EXPECT_TRUE(failure.failed());
        if (c.failure) {
            EXPECT_EQ(failure, *c.failure) << media::failureText(failure);
        }
        const media::ProbeResult probed =
            media::probeSource(setup.source, {.timeout = std::chrono::milliseconds(4000)});
        EXPECT_FALSE(probed.ok);
        EXPECT_TRUE(probed.failure.failed());
        if (c.failure) {
            EXPECT_EQ(probed.failure, *c.failure) << media::failureText(probed.failure);
        }
    }
    EXPECT_EQ(mt::openDescriptors(), descriptors);
    EXPECT_EQ(mt::runningThreads(), threads);
}

// The hostile playlists of hls_server.py: each ends the probe and the pipeline with the bound it passes,
// after no more requests than the bound allows, and the memory they take stays small.
TEST_F(MediaPipeline, HostilePlaylistsEndAtTheBoundTheyPass) {
    HlsServer server;
    ASSERT_TRUE(server.running());
    using K = media::FailureKind;
    struct Case {
        const char* path;
        K kind;
        int requests;  // at most, of the probe and of the pipeline each
    };
    const std::vector<Case> cases = {
        {"variants.m3u8", K::tooManyVariants, 1},  // 300 000 variants: no variant is fetched
        {"endless.m3u8", K::playlistTooLarge, 1},  // a media playlist that never ends
        {"loop.m3u8", K::playlistLoop, media::kMaxMasterPlaylists + 1},
        {"deadmaster.m3u8", K::tooManyRequests, media::kMaxRequests},  // every segment missing
    };
    // What the bounds let the libraries hold is some tens of MiB; without them, gigabytes. A sanitizer's
    // shadow memory and its held-back frees count into the peak too, so its builds get four times the room.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr std::size_t kMemoryBound = std::size_t{512} << 20;
#else
    constexpr std::size_t kMemoryBound = std::size_t{128} << 20;
#endif
    const std::size_t threads = mt::runningThreads();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const media::SourceRequest source = at(server.url(c.path));
        mt::resetPeakMemory();
        const std::size_t memory = mt::peakMemory();
        const int beforeProbe = server.requests();
        ASSERT_GE(beforeProbe, 0);
        const media::ProbeResult probed = media::probeSource(source);
        EXPECT_FALSE(probed.ok);
        EXPECT_EQ(probed.failure.kind, c.kind) << media::failureText(probed.failure);
        const int beforePipeline = server.requests();
        EXPECT_LE(beforePipeline - beforeProbe, c.requests);

        media::PipelineEnd end{};
        media::SourceFailure failure;
        const std::string out =
            runToEnd({.source = source, .decision = copyAll(media::Path::relay)}, end, failure);
        EXPECT_EQ(end, media::PipelineEnd::failed);
        EXPECT_EQ(failure.kind, c.kind) << media::failureText(failure);
        EXPECT_TRUE(out.empty());
        EXPECT_LE(server.requests() - beforePipeline, c.requests);
        EXPECT_LE(mt::peakMemory() - memory, kMemoryBound);
    }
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
