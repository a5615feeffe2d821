// The source walk without libcurl: each case is a source's address and the answers its requests get, in
// order, with what the walk does after each (the next request, the verdict, or a failure); "give up" turns
// stand for the scheduler not trying a failure again.
#include "check/source_walk.h"

#include "check/channel_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivuno::check {
namespace {

using Kind = Next::Kind;

// One move in a scripted walk. A give-up turn leaves answer at its defaults, because the runner
// hands the walk its own last result instead.
struct Turn {
    bool giveUp = false;  // afterFailure on the last Next, in place of an answer
    Answer answer;
    // What the walk must return for this turn. It serves the comparison alone; the next turn
    // starts from what the walk really returned.
    Next expected;
};

// A 200 whose body was recognised as media. The kind reaches the verdict when the address itself
// is the media; behind a playlist or manifest the walk reports "hls" or "dash" instead, whatever
// kind is given here.
Answer media(const char* kind) {
    Answer a;
    a.status = 200;
    a.mode = BodyMode::media;
    a.body = "bytes";
    a.sniff = {SniffStatus::media, kind};
    return a;
}

// Differs from media() in the sniff result, with the same status and mode. At the probe this means
// notMedia, but after a key was fetched the same answer counts as a playable HLS segment, since
// ciphertext shows no signature.
Answer noMedia(std::string body = "bytes") {
    Answer a;
    a.status = 200;
    a.mode = BodyMode::media;
    a.body = std::move(body);
    a.sniff = {SniffStatus::notMedia, ""};
    return a;
}

// The reply for a key or an init section, with no sniff result set. The cases judge it by its
// bytes: 16 of them pass as a key, the 5 of "short" give noKey, and an empty init section gives
// noInitSection.
Answer raw(std::string bytes) {
    Answer a;
    a.status = 200;
    a.mode = BodyMode::raw;
    a.body = std::move(bytes);
    return a;
}

Answer text(BodyMode mode, std::string body, std::string finalUrl, bool whole = true) {
    Answer a;
    a.status = 200;
    a.mode = mode;
    a.body = std::move(body);
    a.finalUrl = std::move(finalUrl);
    a.whole = whole;
    return a;
}

// An answer with a status but no failure set, so the walk itself must judge the number. Zero means
// no status came: for RTSP that is a bad reply, while for an RTMP connect it is the success that
// leads to the handshake.
Answer status(long code) {
    Answer a;
    a.status = code;
    return a;
}

// A request that already failed before the walk sees it. The HTTP cases give the same number as
// code and as status, while a time-out or a refused connection leaves both at 0.
Answer failure(Failure why, int code = 0, bool transient = false, long status = 0) {
    Answer a;
    a.failure = why;
    a.code = code;
    a.transient = transient;
    a.status = status;
    return a;
}

Turn answer(Answer a, Next expected) {
    return {false, std::move(a), std::move(expected)};
}

// Carries an empty Answer, since afterFailure takes the previous Next and no reply.
Turn giveUp(Next expected) {
    return {true, {}, std::move(expected)};
}

// Compares every field a case can set, so an expected fetch written without an alternate also
// asserts that the walk offered none. EXPECT rather than ASSERT lets one run report all the fields
// that differ, and the casts make the enums print as numbers.
void expectSame(const Next& got, const Next& want, const std::string& where) {
    EXPECT_EQ(static_cast<int>(got.kind), static_cast<int>(want.kind)) << where;
    EXPECT_EQ(static_cast<int>(got.step), static_cast<int>(want.step)) << where;
    EXPECT_EQ(got.url, want.url) << where;
    EXPECT_EQ(got.alternate, want.alternate) << where;
    EXPECT_EQ(got.okKind, want.okKind) << where;
    EXPECT_EQ(static_cast<int>(got.failure), static_cast<int>(want.failure)) << where;
    EXPECT_EQ(got.code, want.code) << where;
    EXPECT_EQ(got.transient, want.transient) << where;
    EXPECT_EQ(got.retryAfterS, want.retryAfterS) << where;
}

// The turns of a case run in order on one walk, so each expected result depends on the turns
// before it. first is what begin() returns before any answer is in.
struct Case {
    const char* name;
    const char* address;
    Next first;
    std::vector<Turn> turns;
};

const char* const kMaster =
    "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nhi/index.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=2\n/lo/index.m3u8\n"
    "#EXT-X-STREAM-INF:BANDWIDTH=3\nthird.m3u8\n";
// Three segments, so that the first and the newest differ: 1.ts is fetched and 3.ts is kept as the
// alternate. There is no end tag, which makes it a live playlist whose oldest segment may be gone
// by the time it is asked for.
const char* const kLive =
    "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXTINF:2,\n1.ts\n#EXTINF:2,\n2.ts\n#EXTINF:2,\n3.ts\n";
// Needs three requests in a fixed order: key, init section, segment. With a single segment the
// newest is also the first, so the expected fetch has no alternate.
const char* const kEncrypted =
    "#EXTM3U\n#EXT-X-TARGETDURATION:2\n#EXT-X-KEY:METHOD=AES-128,URI=\"k.bin\"\n"
    "#EXT-X-MAP:URI=\"init.mp4\"\n#EXTINF:2,\n1.ts\n";
const char* const kMpd =
    "<MPD><Period><AdaptationSet><Representation id=\"r\"><SegmentList><Initialization "
    "sourceURL=\"i.mp4\"/><SegmentURL media=\"s1.m4s\"/><SegmentURL media=\"s2.m4s\"/>"
    "</SegmentList></Representation></AdaptationSet></Period></MPD>";

// A fail is a verdict on one request and leaves room for a retry or a fallback, which the give-up
// turn then asks for; dead and ok end the walk.
TEST(SourceWalk, WhatEachAnswerMeansForTheNextRequest) {
    const std::string selfMaster = "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nm.m3u8\n";
    // Some cases give several answers in a row to the same request, such as 503, 429 and 404 at
    // the probe. That works because a failure leaves the walk at its current step until
    // afterFailure or begin moves it.
    const Case cases[] = {
        {"media at the address: its kind",
         "http://h/a.ts",
         Next::fetch(Step::probe, "http://h/a.ts"),
         {answer(media("mpeg-ts"), Next::ok("mpeg-ts"))}},
        {"an ICY or HTTP/1.0 radio body is media like any other",
         "http://h/radio",
         Next::fetch(Step::probe, "http://h/radio"),
         {answer(media("mp3"), Next::ok("mp3"))}},
        {"a body that is no media",
         "http://h/a",
         Next::fetch(Step::probe, "http://h/a"),
         {answer(noMedia(), Next::fail(Failure::notMedia))}},
        {"a status outside 2xx: 5xx and 429 may pass, 404 does not",
         "http://h/a",
         Next::fetch(Step::probe, "http://h/a"),
         {answer(status(503), Next::fail(Failure::httpStatus, 503, true)),
          answer(status(429), Next::fail(Failure::httpStatus, 429, true)),
          answer(status(404), Next::fail(Failure::httpStatus, 404, false))}},
        {"a failure of the request is passed on with its Retry-After",
         "http://h/a",
         Next::fetch(Step::probe, "http://h/a"),
         {answer(
             [] {
                 Answer a = failure(Failure::httpStatus, 429, true, 429);
                 // Set by hand, as failure() has no parameter for it. The 3 must come out
                 // unchanged in the Next, where retryOf later reads it as seconds.
                 a.retryAfterS = 3;
                 return a;
             }(),
             Next::fail(Failure::httpStatus, 429, true, 3))}},
        {"master, variant resolved against the address after the redirects, its first segment and the newest "
         "as the alternate",
         "http://h/start.m3u8",
         Next::fetch(Step::probe, "http://h/start.m3u8"),
         {answer(text(BodyMode::playlist, kMaster, "http://cdn/tv/master.m3u8"),
                 Next::fetch(Step::variant, "http://cdn/tv/hi/index.m3u8")),
          answer(text(BodyMode::playlist, kLive, "http://cdn/tv/hi/index.m3u8"),
                 Next::fetch(Step::segment, "http://cdn/tv/hi/1.ts", "http://cdn/tv/hi/3.ts")),
          answer(media("mpeg-ts"), Next::ok("hls"))}},
        {"the oldest segment gone: the newest, then the next variant, then the verdict",
         "http://h/m.m3u8",
         Next::fetch(Step::probe, "http://h/m.m3u8"),
         {answer(text(BodyMode::playlist, kMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/hi/index.m3u8")),
          answer(text(BodyMode::playlist, kLive, "http://h/hi/index.m3u8"),
                 Next::fetch(Step::segment, "http://h/hi/1.ts", "http://h/hi/3.ts")),
          answer(failure(Failure::httpStatus, 404, false, 404), Next::fail(Failure::httpStatus, 404)),
          giveUp(Next::fetch(Step::segment, "http://h/hi/3.ts")),
          answer(status(404), Next::fail(Failure::httpStatus, 404)),
          giveUp(Next::fetch(Step::variant, "http://h/lo/index.m3u8")),
          answer(failure(Failure::timeout, 0, true), Next::fail(Failure::timeout, 0, true)),
          // Two variants are tried, not the third.
          giveUp(Next::dead(Failure::timeout))}},
        {"a variant that is media itself plays as HLS",
         "http://h/m.m3u8",
         Next::fetch(Step::probe, "http://h/m.m3u8"),
         {answer(text(BodyMode::playlist, kMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/hi/index.m3u8")),
          answer(media("mpeg-ts"), Next::ok("hls"))}},
        {"a range refused: the same segment once more, whole",
         "http://h/l.m3u8",
         Next::fetch(Step::probe, "http://h/l.m3u8"),
         {answer(text(BodyMode::playlist, kLive, "http://h/l.m3u8"),
                 Next::fetch(Step::segment, "http://h/1.ts", "http://h/3.ts")),
          answer(failure(Failure::httpStatus, 416, false, 416),
                 Next::fetch(Step::segment, "http://h/1.ts", "http://h/3.ts")),
          answer(failure(Failure::httpStatus, 416, false, 416), Next::fail(Failure::httpStatus, 416))}},
        {"key, init section, then an encrypted segment that shows no media",
         "http://h/e.m3u8",
         Next::fetch(Step::probe, "http://h/e.m3u8"),
         {answer(text(BodyMode::playlist, kEncrypted, "http://h/e.m3u8"),
                 Next::fetch(Step::key, "http://h/k.bin")),
          answer(raw(std::string(16, 'k')), Next::fetch(Step::init, "http://h/init.mp4")),
          answer(raw("init"), Next::fetch(Step::segment, "http://h/1.ts")),
          answer(noMedia("ciphertext"), Next::ok("hls"))}},
        {"a key shorter than a key",
         "http://h/e.m3u8",
         Next::fetch(Step::probe, "http://h/e.m3u8"),
         {answer(text(BodyMode::playlist, kEncrypted, "http://h/e.m3u8"),
                 Next::fetch(Step::key, "http://h/k.bin")),
          answer(raw("short"), Next::fail(Failure::noKey))}},
        {"an empty init section",
         "http://h/e.m3u8",
         Next::fetch(Step::probe, "http://h/e.m3u8"),
         {answer(text(BodyMode::playlist, kEncrypted, "http://h/e.m3u8"),
                 Next::fetch(Step::key, "http://h/k.bin")),
          answer(raw(std::string(16, 'k')), Next::fetch(Step::init, "http://h/init.mp4")),
          answer(raw(""), Next::fail(Failure::noInitSection))}},
        {"a playlist naming nothing",
         "http://h/e.m3u8",
         Next::fetch(Step::probe, "http://h/e.m3u8"),
         {answer(text(BodyMode::playlist, "#EXTM3U\n", "http://h/e.m3u8"),
                 Next::fail(Failure::emptyPlaylist))}},
        {"masters naming masters: a playlist loop, with nothing else tried",
         "http://h/m.m3u8",
         Next::fetch(Step::probe, "http://h/m.m3u8"),
         {answer(text(BodyMode::playlist, selfMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/m.m3u8")),
          answer(text(BodyMode::playlist, selfMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/m.m3u8")),
          answer(text(BodyMode::playlist, selfMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/m.m3u8")),
          answer(text(BodyMode::playlist, selfMaster, "http://h/m.m3u8"),
                 Next::fetch(Step::variant, "http://h/m.m3u8")),
          answer(text(BodyMode::playlist, selfMaster, "http://h/m.m3u8"),
                 Next::dead(Failure::playlistLoop))}},
        {"a DASH manifest: its init section, then its first segment",
         "http://h/live/a.mpd",
         Next::fetch(Step::probe, "http://h/live/a.mpd"),
         {answer(text(BodyMode::document, kMpd, "http://h/live/a.mpd"),
                 Next::fetch(Step::init, "http://h/live/i.mp4")),
          answer(raw("init"), Next::fetch(Step::segment, "http://h/live/s1.m4s")),
          answer(media("mp4"), Next::ok("dash"))}},
        {"a manifest without a segment",
         "http://h/a.mpd",
         Next::fetch(Step::probe, "http://h/a.mpd"),
         {answer(text(BodyMode::document,
                      "<MPD><Period><AdaptationSet><Representation id=\"r\"/></AdaptationSet></Period></MPD>",
                      "http://h/a.mpd"),
                 Next::fail(Failure::emptyManifest))}},
        {"a markup page that is no manifest",
         "http://h/p",
         Next::fetch(Step::probe, "http://h/p"),
         {answer(text(BodyMode::document, "<!DOCTYPE html><html></html>", "http://h/p"),
                 Next::fail(Failure::notMedia))}},
        {"RTSP: OPTIONS answered 2xx, another status, or none",
         "rtsp://h/s",
         Next::fetch(Step::rtsp, "rtsp://h/s"),
         {answer(status(404), Next::fail(Failure::rtspStatus, 404)),
          answer(status(503), Next::fail(Failure::rtspStatus, 503, true)),
          answer(status(0), Next::fail(Failure::badReply)), answer(status(200), Next::ok("rtsp"))}},
        {"RTMP: the connection made, then the handshake",
         "rtmp://h/live/a",
         Next::fetch(Step::connect, "http://h:1935/"),
         {answer(status(0), Next::handshake())}},
        {"RTMPS: the connection made with TLS",
         "rtmps://h:444/live/a",
         Next::fetch(Step::connect, "https://h:444/"),
         {answer(failure(Failure::refused, 0, true), Next::fail(Failure::refused, 0, true)),
          giveUp(Next::dead(Failure::refused))}},
    };
    for (const Case& c : cases) {
        // A fresh walk for each case, because a walk remembers its step, its playlists and whether
        // it asks for whole segments.
        SourceWalk walk;
        expectSame(walk.begin(planAddress(c.address)), c.first, std::string(c.name) + ": first");
        Next last = c.first;
        for (std::size_t i = 0; i < c.turns.size(); ++i) {
            const Turn& turn = c.turns[i];
            Next got = turn.giveUp ? walk.afterFailure(last) : walk.answered(turn.answer, 1000.0);
            expectSame(got, turn.expected, std::string(c.name) + ": turn " + std::to_string(i));
            // A fetch must also show in the walk's own step() and url(). They are not compared
            // after a failure or a verdict, which start no request.
            if (got.kind == Kind::fetch) {
                EXPECT_EQ(static_cast<int>(walk.step()), static_cast<int>(got.step)) << c.name;
                EXPECT_EQ(walk.url(), got.url) << c.name;
            }
            // Keeps the real result, not the expected one, so a later give-up passes back the
            // walk's own failure. That is how a time-out on the second variant becomes dead with
            // the reason timeout.
            last = got;
        }
    }
}

// Some state belongs to one try and some to the source: begin() must clear the position and the
// playlists seen, but keep what was learned about ranges.
TEST(SourceWalk, ASecondTryStartsOverAndKeepsWholeSegments) {
    SourceWalk walk;
    const AddressPlan plan = planAddress("http://h/l.m3u8");
    walk.begin(plan);
    // The playlist has to come before the 416, since the refusal concerns a segment and the walk
    // must have reached that step.
    walk.answered(text(BodyMode::playlist, kLive, "http://h/l.m3u8"), 0);
    walk.answered(failure(Failure::httpStatus, 416, false, 416), 0);
    EXPECT_TRUE(walk.wholeSegments());
    expectSame(walk.begin(plan), Next::fetch(Step::probe, "http://h/l.m3u8"), "second try");
    // If begin() cleared this, the second try would ask for a range again and run into the same
    // 416.
    EXPECT_TRUE(walk.wholeSegments());
    // The walk starts over: the playlists of the first try do not count toward a loop, and a failure of the
    // probe has no segment or variant to fall back on.
    expectSame(walk.afterFailure(Next::fail(Failure::timeout, 0, true)), Next::dead(Failure::timeout),
               "give up");
}

// Checks how the kind of failure, the time left, an earlier retry and other requests on the same
// host together decide between again, requeue and none.
TEST(SourceWalk, WhichFailuresAreTriedAgainWithinTheTimeLeft) {
    using K = Retry::Kind;
    const Next busy = Next::fail(Failure::httpStatus, 429, true);
    // One second is a pause of 1000 ms, which fits into the 3000 ms its cases have left.
    const Next busyFor1 = Next::fail(Failure::httpStatus, 429, true, 1);
    // Thirty seconds cannot fit into 2000 ms, so the outcome turns on whether other requests share
    // the host: requeue if they do, none if they do not.
    const Next busyFor30 = Next::fail(Failure::httpStatus, 429, true, 30);
    const struct {
        const char* name;
        Next failure;
        int msLeft;
        // retried rules out a second attempt at once, but not a requeue: a second 429 beside other
        // requests on the host is still put back.
        bool retried, othersOnHost;
        K kind;
        // Nonzero just for again with a wait. The usual pause is expected with 3000 ms left and
        // must be refused with 200 ms left.
        long pauseMs;
    } cases[] = {
        {"refused: at once", Next::fail(Failure::refused, 0, true), 3000, false, true, K::again, 0},
        {"5xx: at once", Next::fail(Failure::httpStatus, 503, true), 3000, false, false, K::again, 0},
        {"once per try", Next::fail(Failure::connectionLost, 0, true), 3000, true, false, K::none, 0},
        {"a time-out has no time left", Next::fail(Failure::timeout, 0, true), 3000, false, false, K::none,
         0},
        {"404 stays", Next::fail(Failure::httpStatus, 404), 3000, false, true, K::none, 0},
        {"a Retry-After that fits", busyFor1, 3000, false, true, K::again, 1000},
        {"a Retry-After beyond the time left, alone on the host", busyFor30, 2000, false, false, K::none, 0},
        {"a Retry-After beyond the time left, beside ours", busyFor30, 2000, false, true, K::requeue, 0},
        {"no Retry-After beside ours", busy, 3000, false, true, K::requeue, 0},
        {"no Retry-After, alone: the usual pause", busy, 3000, false, false, K::again, kRetryPauseMs},
        {"no Retry-After, alone, no time for the pause", busy, 200, false, false, K::none, 0},
        {"a second 429 beside ours", busyFor1, 3000, true, true, K::requeue, 0},
        {"a second 429 alone", busyFor1, 3000, true, false, K::none, 0},
    };
    for (const auto& c : cases) {
        // Being transient is not enough for a retry: a time-out is marked so and has 3000 ms left
        // here, yet must give none.
        const Retry r = retryOf(c.failure, c.msLeft, c.retried, c.othersOnHost);
        EXPECT_EQ(static_cast<int>(r.kind), static_cast<int>(c.kind)) << c.name;
        EXPECT_EQ(r.pauseMs, c.pauseMs) << c.name;
    }
}

// The mode is chosen from the step before any byte of the body has come.
TEST(SourceWalk, BodyModeOfEachStep) {
    // A probe may turn out to be media, a playlist or a manifest, so the body itself has to settle
    // it. A variant is undecided too, since it may be a media stream rather than a playlist.
    EXPECT_EQ(bodyModeOf(Step::probe), BodyMode::undecided);
    EXPECT_EQ(bodyModeOf(Step::variant), BodyMode::undecided);
    EXPECT_EQ(bodyModeOf(Step::segment), BodyMode::media);
    // Key bytes look like nothing in particular, so sniffing them for media would tell nothing.
    EXPECT_EQ(bodyModeOf(Step::key), BodyMode::raw);
    EXPECT_EQ(bodyModeOf(Step::init), BodyMode::raw);
}

}  // namespace
}  // namespace mivuno::check
