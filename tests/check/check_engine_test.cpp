// The check engine against the loopback farm, inside a namespace with only lo.
#include "check_farm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mivuno::check;
using namespace mivuno::check::testing;

namespace {

using Clock = std::chrono::steady_clock;

struct Expected {
    std::string address;
    Verdict verdict;
    const char* detail;
};

void expectVerdicts(const std::vector<Expected>& cases, CheckOptions options = {}) {
    std::vector<std::string> addresses;
    for (const Expected& c : cases) addresses.push_back(c.address);
    CheckRun run = checkAll(addresses, options);
    ASSERT_TRUE(run.finished);
    EXPECT_FALSE(run.stopped);
    ASSERT_EQ(run.results.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CheckResult& r = run.results.at(i);
        EXPECT_EQ(verdictName(r.verdict), std::string(verdictName(cases[i].verdict))) << cases[i].address;
        EXPECT_EQ(r.detail, cases[i].detail) << cases[i].address;
    }
}

std::string at(int port, const std::string& scheme = "http", const std::string& path = "/x") {
    return scheme + "://127.0.0.1:" + std::to_string(port) + path;
}

TEST(CheckEngine, EveryVerdict) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckOptions options;
    options.timeoutMs = 2000;
    expectVerdicts(
        {
            {f.url("/live.m3u8"), Verdict::ok, "hls"},
            {f.url("/ts"), Verdict::ok, "mpeg-ts"},
            {f.url("/media/mp4"), Verdict::ok, "mp4"},
            {f.url("/media/aac"), Verdict::ok, "aac"},
            {f.url("/media/mp3"), Verdict::ok, "mp3"},
            {f.url("/media/flv"), Verdict::ok, "flv"},
            {f.url("/media/mkv"), Verdict::ok, "matroska"},
            {f.url("/media/id3"), Verdict::ok, "aac"},
            {at(f.silent, "rtmp", "/live/a"), Verdict::ok, "tcp"},
            {"http://nonexistent.invalid/live.m3u8", Verdict::dead, "dns"},
            {at(f.refused), Verdict::dead, "refused"},
            {at(f.silent), Verdict::dead, "time-out"},
            {f.url("/status/404"), Verdict::dead, "http 404"},
            {f.url("/status/503"), Verdict::dead, "http 503"},
            {at(f.tls, "https"), Verdict::dead, "tls"},
            {f.url("/html"), Verdict::dead, "not media"},
            {f.url("/json"), Verdict::dead, "not media"},
            {f.url("/empty.m3u8"), Verdict::dead, "empty playlist"},
            {f.url("/loop"), Verdict::dead, "redirect loop"},
            {f.url("/tofile"), Verdict::dead, "bad address"},
            {"file:///etc/passwd", Verdict::dead, "bad address"},
            {"http://127.0.0.1:99999/x", Verdict::dead, "bad address"},
            {at(f.refused, "rtsp", "/s"), Verdict::dead, "refused"},
            {"udp://@239.1.1.1:1234", Verdict::skipped, "multicast"},
            {"rtp://127.0.0.1:5004", Verdict::skipped, "rtp"},
        },
        options);
}

TEST(CheckEngine, HlsChainsFollowRelativeAbsoluteAndRedirectedAddresses) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    expectVerdicts({
        // master -> media/index.m3u8 -> ../seg/1.ts
        {f.url("/master.m3u8"), Verdict::ok, "hls"},
        // master -> absolute /abs/index.m3u8 -> absolute /seg/2.ts
        {f.url("/absmaster.m3u8"), Verdict::ok, "hls"},
        // a redirect to /r/deep/master.m3u8 -> v.m3u8, redirected to /r/deep/moved/v.m3u8 -> ../s.ts: each
        // relative URI is resolved against the address after the redirects (else /redir/v.m3u8 and /r/s.ts,
        // both 404)
        {f.url("/redir/start.m3u8"), Verdict::ok, "hls"},
        {f.url("/seghtml.m3u8"), Verdict::dead, "not media"},
        {f.url("/seg404.m3u8"), Verdict::dead, "http 404"},
        {f.url("/segfile.m3u8"), Verdict::dead, "bad address"},
        {f.url("/selfmaster.m3u8"), Verdict::dead, "playlist loop"},
        // An encrypted segment shows no media bytes; that it is there is what counts.
        {f.url("/enc.m3u8"), Verdict::ok, "hls"},
    });
    EXPECT_EQ(f.hits("/seg/1.ts"), 1);
    EXPECT_EQ(f.hits("/seg/2.ts"), 1);
    EXPECT_EQ(f.hits("/r/deep/moved/v.m3u8"), 1);
    EXPECT_EQ(f.hits("/r/deep/s.ts"), 1);
    // The variant after the first and the segment after the first are never fetched.
    EXPECT_EQ(f.hits("/other/media/index.m3u8"), 0);
    EXPECT_EQ(f.hits("/media/../seg/1.ts"), 0);
}

TEST(CheckEngine, CapsEndEveryStepLongBeforeTheDeadline) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    // With a deadline this far off, a step that read on to the end of these bodies would be a time-out.
    CheckOptions options;
    options.timeoutMs = 60000;
    expectVerdicts(
        {
            // 10 MB playlists: the first segment comes first (found in the first 256 KiB), or only at the end
            // (never read).
            {f.url("/bigfirst.m3u8"), Verdict::ok, "hls"},
            {f.url("/biglast.m3u8"), Verdict::dead, "empty playlist"},
            // Bodies without end.
            {f.url("/endless.m3u8"), Verdict::dead, "empty playlist"},
            {f.url("/endless.ts"), Verdict::ok, "mpeg-ts"},
            {f.url("/endless.txt"), Verdict::dead, "not media"},
        },
        options);
}

TEST(CheckEngine, TheDeadlineCoversEveryStepOfAChannel) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckOptions options;
    options.timeoutMs = 1500;
    // One byte a second, and a chain of three steps that each take 700 ms: no step alone is too slow.
    CheckRun run = checkAll({f.url("/trickle"), f.url("/slow/700/master.m3u8")}, options);
    ASSERT_EQ(run.results.size(), 2u);
    for (const auto& [id, r] : run.results) {
        EXPECT_EQ(r.verdict, Verdict::dead) << id;
        EXPECT_EQ(r.detail, "time-out") << id;
        EXPECT_GE(r.ms, 1400u) << id;
        EXPECT_LT(r.ms, 4000u) << id;
    }
    options.timeoutMs = 6000;
    expectVerdicts({{f.url("/slow/700/master.m3u8"), Verdict::ok, "hls"}}, options);
}

TEST(CheckEngine, DuplicateAddressesAreCheckedOnce) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckRun run =
        checkAll({f.url("/seg/dup.ts"), f.url("/seg/other.ts"), f.url("/seg/dup.ts"), f.url("/seg/dup.ts")});
    ASSERT_EQ(run.results.size(), 4u);
    EXPECT_EQ(f.hits("/seg/dup.ts"), 1);
    EXPECT_EQ(run.results.at(0), run.results.at(2));
    EXPECT_EQ(run.results.at(0), run.results.at(3));
    EXPECT_EQ(run.results.at(0).detail, "mpeg-ts");
    ASSERT_FALSE(run.progress.empty());
    const CheckProgress& last = run.progress.back();
    EXPECT_EQ(last.done, 4);
    EXPECT_EQ(last.total, 4);
    EXPECT_EQ(last.ok, 4);
}

// Polls until pred holds, at most ms.
template <typename Pred>
bool within(int ms, Pred pred) {
    for (auto end = Clock::now() + std::chrono::milliseconds(ms); Clock::now() < end;) {
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return pred();
}

TEST(CheckEngine, ParallelLimitAndAStopFromAnotherThread) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    const int before = f.held();
    std::vector<CheckJob> jobs;
    for (int i = 0; i < 40; ++i)
        jobs.push_back({static_cast<std::uint64_t>(100 + i), at(f.silent, "http", "/s" + std::to_string(i))});
    std::atomic<int> results{0};
    std::atomic<bool> finished{false}, stopped{false};
    CheckCallbacks callbacks;
    callbacks.result = [&](std::uint64_t, const CheckResult&) { ++results; };
    callbacks.finished = [&](bool wasStopped, const CheckProgress&) {
        stopped = wasStopped;
        finished = true;
    };
    CheckOptions options;
    options.parallel = 6;
    options.timeoutMs = 60000;
    ChannelCheck check;
    ASSERT_TRUE(check.start(std::move(jobs), options, callbacks));
    EXPECT_FALSE(check.start({}, options, {})) << "a second run while one is going";
    // Six connections, and no more while none of them ends.
    EXPECT_TRUE(within(5000, [&] { return f.held() - before >= 6; }));
    // A seventh would open at once if the limit let it: 300 ms is the window in which none may appear.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(f.held() - before, 6);

    const Clock::time_point stopAt = Clock::now();
    std::thread([&check] { check.stop(); }).join();
    EXPECT_TRUE(within(3000, [&] { return finished.load(); })) << "the stop did not end the run";
    EXPECT_LT(Clock::now() - stopAt, std::chrono::seconds(3));
    check.wait();
    EXPECT_FALSE(check.running());
    EXPECT_TRUE(stopped);
    EXPECT_EQ(results, 0);

    // The same object runs again after a stop.
    CheckRun again;
    CheckCallbacks second;
    second.result = [&](std::uint64_t id, const CheckResult& r) { again.results[id] = r; };
    ASSERT_TRUE(check.start({{7, f.url("/ts")}}, {}, second));
    check.wait();
    ASSERT_EQ(again.results.count(7), 1u);
    EXPECT_EQ(again.results.at(7).detail, "mpeg-ts");
}

TEST(CheckEngine, DestroyingARunningCheckEndsItAtOnce) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    const Clock::time_point started = Clock::now();
    {
        ChannelCheck check;
        CheckOptions options;
        options.timeoutMs = 60000;
        const int before = f.held();
        ASSERT_TRUE(check.start({{1, at(f.silent)}, {2, f.url("/trickle")}}, options, {}));
        // Destroyed once the check holds its connection to the silent server.
        EXPECT_TRUE(within(5000, [&] { return f.held() > before; }));
    }
    EXPECT_LT(Clock::now() - started, std::chrono::seconds(5));
}

}  // namespace
