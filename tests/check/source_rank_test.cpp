// The pure pieces of how well a source plays: whether it keeps up with its bitrate, the order of a channel's
// sources, the words for its quality, what playlists and manifests say of their streams, and a slow source
// in the tally.
#include "check/source_rank.h"
#include "check/check_tally.h"
#include "check/dash_manifest.h"
#include "check/hls_playlist.h"

#include <gtest/gtest.h>

namespace mivuno::check {
namespace {

CheckResult alive(Verdict verdict, int height, std::uint64_t bytesPerSecond, std::uint64_t bitrate,
                  std::int32_t firstByteMs) {
    CheckResult r;
    r.verdict = verdict;
    r.kind = "hls";
    r.width = height * 16 / 9;
    r.height = height;
    r.bytesPerSecond = bytesPerSecond;
    r.bitrate = bitrate;
    r.firstByteMs = firstByteMs;
    return r;
}

CheckResult dead() {
    CheckResult r;
    r.failure = Failure::refused;
    return r;
}

TEST(SourceRank, SpeedVerdict) {
    struct Case {
        std::uint64_t bytes, tookUs, bitrate;
        Verdict want;
    } cases[] = {
        {375000, 1000000, 1000000, Verdict::ok},                 // 3 s of 1 Mbit/s in 1 s
        {375000, 3000000, 1000000, Verdict::ok},                 // as fast as it plays
        {375000, 3583000, 1000000, Verdict::ok},                 // a tenth below, and the latency slack
        {375000, 3584000, 1000000, Verdict::slow},               // past that
        {10000, 3000000, 8000000, Verdict::slow},                // a trickle
        {1880, 200000, 800000, Verdict::ok},                     // a short segment: its request's latency
        {1880, 300000, 800000, Verdict::slow},                   // ... up to the slack
        {0, 3000000, 1000000, Verdict::ok},                      // nothing measured
        {375000, 9000000, 0, Verdict::ok},                       // no bitrate known
        {~std::uint64_t{0}, ~std::uint64_t{0}, 1, Verdict::ok},  // no product wraps
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " in " + std::to_string(c.tookUs) + " us");
        EXPECT_EQ(speedVerdict(c.bytes, c.tookUs, c.bitrate), c.want);
    }
}

TEST(SourceRank, ThroughputPermille) {
    EXPECT_EQ(throughputPermille(125000, 1000000), 1000u);
    EXPECT_EQ(throughputPermille(100000, 1000000), 800u);
    EXPECT_EQ(throughputPermille(0, 1000000), std::nullopt);
    EXPECT_EQ(throughputPermille(125000, 0), std::nullopt);
    EXPECT_GT(throughputPermille(~std::uint64_t{0}, 1).value_or(0), 0u);
}

TEST(SourceRank, OrderOfAChannelsSources) {
    const CheckResult hd = alive(Verdict::ok, 1080, 2000000, 4000000, 50);
    const CheckResult hdFaster = alive(Verdict::ok, 1080, 4000000, 4000000, 80);
    const CheckResult hdSooner = alive(Verdict::ok, 1080, 2000000, 4000000, 10);
    const CheckResult sd = alive(Verdict::ok, 360, 9000000, 800000, 5);
    const CheckResult unknownSize = alive(Verdict::ok, 0, 9000000, 800000, 5);
    const CheckResult slowHd = alive(Verdict::slow, 1080, 100000, 8000000, 5);
    const CheckResult slowSd = alive(Verdict::slow, 360, 10000, 800000, 5);
    CheckResult skipped;
    skipped.verdict = Verdict::skipped;
    struct Case {
        const char* what;
        std::vector<std::optional<CheckResult>> results;
        std::vector<std::size_t> want;
    } cases[] = {
        {"ok, slow, not known, dead", {dead(), std::nullopt, slowSd, sd}, {3, 2, 1, 0}},
        {"higher resolution first, unknown last", {unknownSize, sd, hd}, {2, 1, 0}},
        {"then the throughput against the bitrate", {hd, hdFaster}, {1, 0}},
        {"then the sooner first byte", {hd, hdSooner}, {1, 0}},
        {"slow ones among themselves too", {slowSd, slowHd}, {1, 0}},
        {"alike keep their order", {dead(), skipped, std::nullopt, dead()}, {1, 2, 0, 3}},
        {"a first byte not known after the known",
         {alive(Verdict::ok, 720, 1, 1, -1), alive(Verdict::ok, 720, 1, 1, 900)},
         {1, 0}},
        {"none", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rankSources(c.results), c.want);
    }
}

TEST(SourceRank, QualityText) {
    struct Case {
        CheckResult result;
        const char* want;
    } cases[] = {
        {alive(Verdict::ok, 1080, 2100000, 4000000, 5), "1080p · 2.1 MB/s"},
        {alive(Verdict::slow, 720, 350000, 8000000, 5), "720p · 350 kB/s"},
        {alive(Verdict::ok, 0, 1500000, 800000, 5), "1.5 MB/s"},
        {alive(Verdict::ok, 480, 0, 0, 5), "480p"},
        {alive(Verdict::ok, 0, 1880000, 0, 5), ""},  // a bare stream: its first bytes say little
        {dead(), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(qualityText(c.result), c.want);
}

TEST(SourceRank, WhatPlaylistsAndManifestsSayOfTheirStreams) {
    const Playlist master = parsePlaylist(
        "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=2100000,RESOLUTION=1920x1080,CODECS=\"avc1.64002a,mp4a.40.2\"\n"
        "hd.m3u8\n#EXT-X-STREAM-INF:BANDWIDTH=x,RESOLUTION=99999x10\nodd.m3u8\n#EXT-X-STREAM-INF:\nbare."
        "m3u8\n",
        true);
    ASSERT_EQ(master.variantInfo.size(), 3u);
    EXPECT_EQ(master.variantInfo[0], (VariantInfo{2100000, 1920, 1080, "avc1.64002a,mp4a.40.2"}));
    EXPECT_EQ(master.variantInfo[1], VariantInfo{});  // no number, no size a playlist means
    EXPECT_EQ(master.variantInfo[2], VariantInfo{});
    struct Case {
        const char* extinf;
        double seconds;
    } cases[] = {{"#EXTINF:6.006,title", 6.006}, {"#EXTINF:4", 4}, {"#EXTINF:-1,", 0}, {"#EXTINF:abc,", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extinf);
        const std::string text = std::string("#EXTM3U\n") + c.extinf + "\ns1.ts\n#EXTINF:9,\ns2.ts\n";
        EXPECT_DOUBLE_EQ(parsePlaylist(text, true).firstSeconds, c.seconds);
    }
    const std::string mpd =
        "<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\"><Period><AdaptationSet codecs=\"avc1.4d401f\" "
        "width=\"1280\" height=\"720\"><SegmentTemplate media=\"$Number$.m4s\"/><Representation id=\"a\" "
        "bandwidth=\"3000000\" width=\"1920\" height=\"1080\"/></AdaptationSet></Period></MPD>";
    const DashFirst first = firstDashSegment(mpd, "http://127.0.0.1/m.mpd", 0);
    ASSERT_TRUE(first.found);
    EXPECT_EQ(first.bandwidth, 3000000);
    EXPECT_EQ(first.width, 1920);
    EXPECT_EQ(first.height, 1080);
    EXPECT_EQ(first.codecs, "avc1.4d401f");  // the adaptation set's, the representation saying none
}

// A slow source makes its channel alive at once, but an ok one that comes later is what the channel shows;
// with no ok source, the slow one is shown, not the dead one.
TEST(SourceRank, SlowSourcesInTheTally) {
    const std::vector<addrlist::Source> sources(2);
    const CheckResult slow = alive(Verdict::slow, 720, 1, 8000000, 5), ok = alive(Verdict::ok, 360, 1, 1, 5);
    struct Case {
        const char* what;
        CheckResult first, second;
        Verdict shown;
    } cases[] = {{"slow, then ok", slow, ok, Verdict::ok},
                 {"slow, then dead", slow, dead(), Verdict::slow},
                 {"dead, then slow", dead(), slow, Verdict::slow}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CheckTally tally;
        ASSERT_TRUE(tally.addChannel(7, sources, {0, 1}));
        tally.takeJobs();
        const auto early = tally.take(0, c.first);
        EXPECT_FALSE(early);
        EXPECT_EQ(tally.alive(7), c.first.verdict == Verdict::slow);
        const auto settled = tally.take(1, c.second);
        ASSERT_TRUE(settled);
        EXPECT_EQ(settled->shown.verdict, c.shown);
        EXPECT_TRUE(tally.alive(7));
        EXPECT_FALSE(tally.dead(7));
        EXPECT_EQ(tally.kept(7, 2).size(),
                  c.second.verdict == Verdict::dead || c.first.verdict == Verdict::dead ? 1u : 2u);
        EXPECT_FALSE(tally.onlyLocalFailures());
    }
}

}  // namespace
}  // namespace mivuno::check
