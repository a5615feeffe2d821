// What the check tells of how a source plays on this line, against the loopback farm: a source that cannot
// keep up with its own bitrate is slow, and each alive source says its resolution (from the playlist, else
// from its first segment's bytes), its bitrate and how its media came.
#include "check/source_rank.h"
#include "check_farm.h"

#include <gtest/gtest.h>

using namespace mivuno::check;
using namespace mivuno::check::testing;

namespace {

TEST(CheckRank, SlowOkAndDeadSourcesWithWhatTheirStreamsAre) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckRun run = checkAll({f.url("/rank/fast.m3u8"), f.url("/rank/slow.m3u8"), f.url("/status/404"),
                             f.url("/rank/made.m3u8"), f.url("/rank/sd.m3u8")});
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(run.results.size(), 5u);
    struct Want {
        Verdict verdict;
        int width, height;
        std::uint64_t bitrate;  // 0: measured, so only above 0
        const char* codecs;
    };
    const Want want[] = {{Verdict::ok, 1280, 720, 800000, "avc1.64001f"},
                         {Verdict::slow, 1920, 1080, 8000000, "avc1.64001f"},
                         {Verdict::dead, 0, 0, 0, ""},
                         {Verdict::ok, 320, 240, 0, "mpeg2video"},
                         {Verdict::ok, 640, 360, 400000, "avc1.64001f"}};
    for (std::uint64_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const CheckResult& r = run.results.at(i);
        const Want& w = want[i];
        EXPECT_EQ(r.verdict, w.verdict) << detailText(r);
        EXPECT_EQ(r.width, w.width);
        EXPECT_EQ(r.height, w.height);
        EXPECT_EQ(r.codecs, w.codecs);
        if (w.verdict == Verdict::dead) {
            EXPECT_EQ(r.firstByteMs, -1);
            EXPECT_EQ(r.bytesPerSecond, 0u);
            EXPECT_EQ(r.bitrate, 0u);
            continue;
        }
        EXPECT_EQ(r.kind, "hls");
        EXPECT_GE(r.firstByteMs, 0);
        EXPECT_GT(r.bytesPerSecond, 0u);
        if (w.bitrate > 0) {
            EXPECT_EQ(r.bitrate, w.bitrate);
        }
        EXPECT_GT(r.bitrate, 0u);
    }
    ASSERT_FALSE(run.progress.empty());
    const CheckProgress& p = run.progress.back();
    EXPECT_EQ(p.ok, 3);
    EXPECT_EQ(p.slow, 1);
    EXPECT_EQ(p.dead, 1);
    // 720p, 360p, 240p, then the slow one, then the dead one.
    std::vector<std::optional<CheckResult>> last;
    for (const auto& [id, r] : run.results) last.push_back(r);
    EXPECT_EQ(rankSources(last), (std::vector<std::size_t>{0, 4, 3, 1, 2}));
}

}  // namespace
