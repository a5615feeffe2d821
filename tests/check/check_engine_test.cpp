// The check engine against the loopback farm, inside a namespace with only lo.
#include "check_farm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace mivuno::check;
using namespace mivuno::check::testing;

namespace {

using Clock = std::chrono::steady_clock;

// What a result says: what plays (ok), the kind of address not checked (skipped), or why it is dead.
struct Why {
    Why(const char* what) : kind(what) {}
    Why(Failure why, int number = 0) : failure(why), code(number) {}
    std::string kind;
    Failure failure = Failure::none;
    int code = 0;
};

::testing::AssertionResult says(const CheckResult& r, const Why& why) {
    if (r.kind == why.kind && r.failure == why.failure && r.code == why.code)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the result says \"" << detailText(r) << "\" (failure "
                                         << static_cast<int>(r.failure) << ", code " << r.code << ")";
}

struct Expected {
    std::string address;
    Verdict verdict;
    Why why;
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
        EXPECT_TRUE(says(r, cases[i].why)) << cases[i].address;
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
            {at(f.rtmp, "rtmp", "/live/a"), Verdict::ok, "rtmp"},
            {at(f.rtsp, "rtsp", "/live/a"), Verdict::ok, "rtsp"},
            // A port that takes the connection and says nothing, or speaks HTTP, is no RTMP server.
            {at(f.silent, "rtmp", "/live/a"), Verdict::dead, {Failure::timeout}},
            {at(f.http, "rtmp", "/live/a"), Verdict::dead, {Failure::notRtmp}},
            {at(f.http, "rtsp", "/live/a"), Verdict::dead, {Failure::badReply}},
            {f.url("/icy"), Verdict::ok, "mp3"},
            {f.url("/radio10"), Verdict::ok, "aac"},
            // A space is escaped as a player escapes it (the farm's /seg/ answers any name).
            {f.url("/seg/a channel.ts"), Verdict::ok, "mpeg-ts"},
            {"http://nonexistent.invalid/live.m3u8", Verdict::dead, {Failure::dns}},
            {at(f.refused), Verdict::dead, {Failure::refused}},
            {at(f.silent), Verdict::dead, {Failure::timeout}},
            {f.url("/status/404"), Verdict::dead, {Failure::httpStatus, 404}},
            {f.url("/status/503"), Verdict::dead, {Failure::httpStatus, 503}},
            {at(f.tls, "https"), Verdict::dead, {Failure::tls}},
            {f.url("/html"), Verdict::dead, {Failure::notMedia}},
            {f.url("/json"), Verdict::dead, {Failure::notMedia}},
            {f.url("/empty.m3u8"), Verdict::dead, {Failure::emptyPlaylist}},
            {f.url("/loop"), Verdict::dead, {Failure::redirectLoop}},
            {f.url("/tofile"), Verdict::dead, {Failure::badAddress}},
            {"file:///etc/passwd", Verdict::dead, {Failure::badAddress}},
            {"http://127.0.0.1:99999/x", Verdict::dead, {Failure::badAddress}},
            {at(f.refused, "rtsp", "/s"), Verdict::dead, {Failure::refused}},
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
        {f.url("/seghtml.m3u8"), Verdict::dead, {Failure::notMedia}},
        {f.url("/seg404.m3u8"), Verdict::dead, {Failure::httpStatus, 404}},
        {f.url("/segfile.m3u8"), Verdict::dead, {Failure::badAddress}},
        {f.url("/selfmaster.m3u8"), Verdict::dead, {Failure::playlistLoop}},
        // An encrypted segment shows no media bytes; that it is there is what counts (and its key).
        {f.url("/enc.m3u8"), Verdict::ok, "hls"},
    });
    EXPECT_EQ(f.hits("/key"), 1);
    EXPECT_EQ(f.hits("/seg/1.ts"), 1);
    EXPECT_EQ(f.hits("/seg/2.ts"), 1);
    EXPECT_EQ(f.hits("/r/deep/moved/v.m3u8"), 1);
    EXPECT_EQ(f.hits("/r/deep/s.ts"), 1);
    // The variant after the first and the segment after the first are never fetched.
    EXPECT_EQ(f.hits("/other/media/index.m3u8"), 0);
    EXPECT_EQ(f.hits("/media/../seg/1.ts"), 0);
}

TEST(CheckEngine, EveryResourceAPlayerNeedsFirstIsFetched) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    expectVerdicts({
        // The first variant is gone: the next one plays.
        {f.url("/fallback/master.m3u8"), Verdict::ok, "hls"},
        // The first variant's segments are gone: the next one plays.
        {f.url("/fallback/broken.m3u8"), Verdict::ok, "hls"},
        // Two variants gone: a player gives up before the third.
        {f.url("/fallback/allgone.m3u8"), Verdict::dead, {Failure::httpStatus, 404}},
        // The oldest segments of the live window have expired; the newest is there.
        {f.url("/window.m3u8"), Verdict::ok, "hls"},
        // Segments are asked for as a range of their first bytes, whole where ranges are refused.
        {f.url("/norange.m3u8"), Verdict::ok, "hls"},
        // A key or an init section that is not there: no player can play the segments.
        {f.url("/nokey.m3u8"), Verdict::dead, {Failure::httpStatus, 404}},
        {f.url("/noinit.m3u8"), Verdict::dead, {Failure::httpStatus, 404}},
        // An empty answer where the key should be.
        {f.url("/shortkey.m3u8"), Verdict::dead, {Failure::noKey}},
        // The manifest, its init segment and its first media segment.
        {f.url("/dash/stream.mpd"), Verdict::ok, "dash"},
        {f.url("/dash/gone.mpd"), Verdict::dead, {Failure::httpStatus, 404}},
        // A live manifest: its first segments are long gone; the ones near its live edge are there.
        {f.url("/dash/live.mpd"), Verdict::ok, "dash"},
    });
    EXPECT_EQ(f.hits("/fallback/third.m3u8"), 0);
    EXPECT_EQ(f.hits("/seg/newest.ts"), 1);
    EXPECT_EQ(f.hits("/status/410"), 0) << "only the oldest and the newest segment are tried";
    EXPECT_EQ(f.hits("/dash/v1/init.mp4"), 2);  // both manifests name it
    EXPECT_EQ(f.hits("/dash/v1/seg-1.m4s"), 1);
}

TEST(CheckEngine, EachSourceIsCheckedWithItsOwnHeaders) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    const std::vector<Header> right{
        {"User-Agent", "MivunoTest/1"}, {"Referer", "http://127.0.0.1/portal"}, {"X-Token", "t1"}};
    std::vector<Header> wrongToken = right;
    wrongToken[2].value = "t2";
    std::vector<Header> injected = right;
    injected.push_back({"X-Extra", "a\r\nX-Token: t2"});  // never sent: it would add a header of its own
    CheckRun run = checkSources({
        {f.url("/hdr/master.m3u8"), right},
        {f.url("/hdr/master.m3u8"), wrongToken},
        {f.url("/hdr/master.m3u8"), {}},
        {f.url("/hdr/seg.ts"), injected},
    });
    ASSERT_EQ(run.results.size(), 4u);
    // Master, media playlist, key, init section and segment all answer only to the headers.
    EXPECT_EQ(run.results.at(0).verdict, Verdict::ok) << detailText(run.results.at(0));
    EXPECT_EQ(run.results.at(0).kind, "hls");
    EXPECT_TRUE(says(run.results.at(1), Why{Failure::httpStatus, 403}));
    EXPECT_TRUE(says(run.results.at(2), Why{Failure::httpStatus, 403}));
    EXPECT_EQ(run.results.at(3).kind, "mpeg-ts");
    EXPECT_EQ(f.hits("/hdr/key"), 1);
    EXPECT_EQ(f.hits("/hdr/init.mp4"), 1);
    EXPECT_EQ(f.hits("/hdr/seg.m4s"), 1);
}

TEST(CheckEngine, TransientFailuresAreTriedTwiceDefinitiveOnesOnce) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckOptions options;
    options.timeoutMs = 3000;
    const int asked502 = f.hits("/status/502"), asked404 = f.hits("/status/404"),
              asked410 = f.hits("/status/410");
    CheckRun run = checkAll({f.url("/flaky/1.ts"), f.url("/status/502"), f.url("/status/404"),
                             f.url("/status/410"), at(f.refused, "http", "/again")},
                            options);
    ASSERT_EQ(run.results.size(), 5u);
    // 429 with Retry-After: 1, then there: ok, after the second asked for.
    EXPECT_EQ(run.results.at(0).kind, "mpeg-ts");
    EXPECT_GE(run.results.at(0).ms, 1000u);
    EXPECT_EQ(f.hits("/flaky/1.ts"), 2);
    EXPECT_TRUE(says(run.results.at(1), Why{Failure::httpStatus, 502}));
    EXPECT_TRUE(says(run.results.at(2), Why{Failure::httpStatus, 404}));
    EXPECT_TRUE(says(run.results.at(3), Why{Failure::httpStatus, 410}));
    EXPECT_TRUE(says(run.results.at(4), Why{Failure::refused}));
    EXPECT_EQ(f.hits("/status/502") - asked502, 2);
    EXPECT_EQ(f.hits("/status/404") - asked404, 1);
    EXPECT_EQ(f.hits("/status/410") - asked410, 1);
}

// Every source's verdict comes within its time-out, second tries and second requests included.
TEST(CheckBudget, RetriesAndSecondRequestsFitInTheTimeOut) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    CheckOptions options;
    options.timeoutMs = 2000;
    const int held = f.held(), trickled = f.hits("/trickle");
    CheckRun run = checkAll({f.url("/silentfirst/a.ts"), at(f.silent, "http", "/budget"), f.url("/trickle"),
                             at(f.refused, "http", "/b")},
                            options);
    ASSERT_EQ(run.results.size(), 4u);
    // A silent first request: the second one, started beside it halfway, answers in time.
    EXPECT_TRUE(says(run.results.at(0), Why{"mpeg-ts"}));
    EXPECT_EQ(f.hits("/silentfirst/a.ts"), 2);
    // Silent for good: a request and the second one beside it, then the verdict; no second try.
    EXPECT_TRUE(says(run.results.at(1), Why{Failure::timeout}));
    EXPECT_EQ(f.held() - held, 2);
    // A request that answers, however slowly, gets no second one.
    EXPECT_TRUE(says(run.results.at(2), Why{Failure::timeout}));
    EXPECT_EQ(f.hits("/trickle") - trickled, 1);
    EXPECT_TRUE(says(run.results.at(3), Why{Failure::refused}));
    // No verdict waits out a second time-out (the counts above say why; the bound leaves room for a busy
    // machine).
    for (const auto& [id, r] : run.results) EXPECT_LT(r.ms, 2u * options.timeoutMs) << id;

    // The host's only request refused with a Retry-After beyond the time left: the verdict, at once.
    run = checkAll({f.url("/slowdown/a.ts")}, options);
    ASSERT_EQ(run.results.size(), 1u);
    EXPECT_TRUE(says(run.results.at(0), Why{Failure::httpStatus, 429}));
    EXPECT_EQ(f.hits("/slowdown/a.ts"), 1);
    EXPECT_LT(run.results.at(0).ms, 2000u);
}

// A host that refuses more than three of our requests at once: its cap comes down, and no channel is
// called dead for our own number of connections.
TEST(CheckBudget, TooManyRequestsOfOursLowerTheHostsCap) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    std::vector<std::string> addresses;
    for (int i = 0; i < 12; ++i) addresses.push_back(f.url("/busy/" + std::to_string(i) + ".ts?run=1&max=3"));
    CheckOptions options;
    options.parallel = 12;
    options.perHost = 12;
    options.timeoutMs = 5000;
    CheckRun run = checkAll(addresses, options);
    ASSERT_EQ(run.results.size(), 12u);
    for (const auto& [id, r] : run.results) EXPECT_TRUE(says(r, Why{"mpeg-ts"})) << id;
    const auto [served, refused] = f.busy("1");
    EXPECT_EQ(served, 12);
    EXPECT_GE(refused, 1);
    EXPECT_LE(refused, 12) << "the cap came down after each refusal";
}

TEST(CheckEngine, AtMostThePerHostCapOfConnectionsToOneHost) {
    const Farm& f = farm();
    ASSERT_GT(f.http, 0);
    std::vector<std::string> addresses;
    for (int i = 0; i < 24; ++i) addresses.push_back(f.url("/capped/" + std::to_string(i) + ".ts?run=3"));
    CheckOptions options;
    options.parallel = 24;
    options.perHost = 3;
    CheckRun run = checkAll(addresses, options);
    ASSERT_EQ(run.results.size(), 24u);
    for (const auto& [id, r] : run.results) EXPECT_EQ(r.kind, "mpeg-ts") << id;
    // Counted at the server: connections open at once.
    const int most = f.capped("3");
    EXPECT_LE(most, 3);
    EXPECT_GE(most, 2);
    // The default cap, with more sources at once than it.
    for (auto& a : addresses) a.replace(a.find("run=3"), 5, "run=6");
    options.perHost = kDefaultPerHost;
    run = checkAll(addresses, options);
    ASSERT_EQ(run.results.size(), 24u);
    const int mostByDefault = f.capped("6");
    EXPECT_LE(mostByDefault, kDefaultPerHost);
    EXPECT_GE(mostByDefault, 4);
}

TEST(CheckEngine, FiveHundredHttpsSourcesOfOneHostAt200) {
    const Farm& f = farm();
    ASSERT_GT(f.https, 0);
    std::vector<std::string> addresses;
    for (int i = 0; i < 500; ++i) addresses.push_back(f.secureUrl("/seg/tls" + std::to_string(i) + ".ts"));
    addresses.push_back(f.secureUrl("/live.m3u8"));
    CheckOptions options;
    options.parallel = 200;
    options.perHost = 200;
    options.timeoutMs = 20000;
    options.insecure = true;
    CheckRun run = checkAll(addresses, options);
    ASSERT_EQ(run.results.size(), addresses.size());
    int ok = 0;
    for (const auto& [id, r] : run.results) ok += r.verdict == Verdict::ok;
    EXPECT_EQ(ok, static_cast<int>(addresses.size()));
    // A self-signed certificate is refused unless told otherwise, and marked as what the insecure option
    // accepts; a TLS failure of another kind is not.
    expectVerdicts({{f.secureUrl("/ts"), Verdict::dead, {Failure::tls}}});
    run = checkAll({f.secureUrl("/ts"), at(f.tls, "https")});
    ASSERT_EQ(run.results.size(), 2u);
    EXPECT_TRUE(run.results[0].untrustedCertificate);
    EXPECT_TRUE(says(run.results[1], Why{Failure::tls}));
    EXPECT_FALSE(run.results[1].untrustedCertificate);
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
            {f.url("/biglast.m3u8"), Verdict::dead, {Failure::emptyPlaylist}},
            // Bodies without end.
            {f.url("/endless.m3u8"), Verdict::dead, {Failure::emptyPlaylist}},
            {f.url("/endless.ts"), Verdict::ok, "mpeg-ts"},
            {f.url("/endless.txt"), Verdict::dead, {Failure::notMedia}},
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
        EXPECT_TRUE(says(r, Why{Failure::timeout})) << id;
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
    EXPECT_EQ(run.results.at(0).kind, "mpeg-ts");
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
    EXPECT_EQ(again.results.at(7).kind, "mpeg-ts");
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
