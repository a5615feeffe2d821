// The tally of a check over channels, as the window and mivuno-cli list check count it, and the words shown
// for each result.
#include "check/check_tally.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivuno::check {
namespace {

CheckResult ok(const char* kind = "hls") {
    return {Verdict::ok, Failure::none, 0, kind};
}
CheckResult dead(Failure why = Failure::timeout, int code = 0, bool untrusted = false) {
    CheckResult r{Verdict::dead, why, code, {}};
    r.untrustedCertificate = untrusted;
    return r;
}
CheckResult skipped() {
    return {Verdict::skipped, Failure::none, 0, "multicast"};
}

// Each address ends in its source's index, so a job's URL shows the place it came from: place 1
// ends in /1.
std::vector<addrlist::Source> sourcesOf(std::size_t count) {
    std::vector<addrlist::Source> sources(count);
    for (std::size_t i = 0; i < count; ++i) sources[i].address = "http://10.0.0.1/" + std::to_string(i);
    return sources;
}

SourcePlaces every(std::size_t count) {
    SourcePlaces places;
    for (std::size_t i = 0; i < count; ++i) places.push_back(i);
    return places;
}

// Verdicts go in one by one, and take answers with a value for just one of them: the first alive
// one, or else the last to come. A channel is dead only when every source is; a skipped source
// keeps it from being dead without making it alive.
TEST(CheckTally, AChannelLivesWhileOneOfItsSourcesDoes) {
    struct Case {
        const char* name;
        std::vector<CheckResult> verdicts;  // one per source, in the order they come
        int settledAt;                      // the verdict that settles the channel
        CheckResult shown;
        bool alive, dead;
        SourcePlaces kept;
    };
    // In the first case verdict 0 is dead and settles nothing, verdict 1 is alive and settles the
    // channel with mp4, and verdict 2 settles nothing again but still drops its source, so {1} is
    // kept. In the third, the dead source is shown ahead of the skipped one although it came
    // later.
    const Case cases[] = {
        {"one alive source settles it at once", {dead(), ok("mp4"), dead()}, 1, ok("mp4"), true, false, {1}},
        {"every source dead: the first dead one is shown",
         {dead(Failure::httpStatus, 404), dead(Failure::refused), dead()},
         2,
         dead(Failure::httpStatus, 404),
         false,
         true,
         {}},
        {"skipped and dead: dead is shown, the skipped source is kept",
         {skipped(), dead(Failure::dns)},
         1,
         dead(Failure::dns),
         false,
         false,
         {0}},
        {"skipped only", {skipped(), skipped()}, 1, skipped(), false, false, {0, 1}},
        {"alive after a dead one: kept without it", {dead(), dead(), ok()}, 2, ok(), true, false, {2}},
    };
    for (const Case& c : cases) {
        CheckTally tally;
        const std::size_t n = c.verdicts.size();
        ASSERT_TRUE(tally.addChannel(7, sourcesOf(n), every(n))) << c.name;
        const std::vector<CheckJob> jobs = tally.takeJobs();
        ASSERT_EQ(jobs.size(), n) << c.name;
        for (std::size_t i = 0; i < n; ++i) {
            EXPECT_EQ(jobs[i].id, i) << c.name;
            EXPECT_EQ(jobs[i].source.url, "http://10.0.0.1/" + std::to_string(i)) << c.name;
            const auto settled = tally.take(i, c.verdicts[i]);
            EXPECT_EQ(settled.has_value(), static_cast<int>(i) == c.settledAt) << c.name << " at " << i;
            if (settled) {
                EXPECT_EQ(settled->channel, 7u) << c.name;
                EXPECT_EQ(settled->shown, c.shown) << c.name;
            }
        }
        EXPECT_EQ(tally.alive(7), c.alive) << c.name;
        EXPECT_EQ(tally.dead(7), c.dead) << c.name;
        EXPECT_EQ(tally.kept(7, n), c.kept) << c.name;
    }
}

// Job ids count on across channels and pass over those with nothing to check: channel 3 has its
// place 1 as job 0, channels 4 and 5 add none, and channel 6 has its place 0 as job 1.
TEST(CheckTally, JobsOfSeveralChannelsAndWhereTheirSourcesAre) {
    addrlist::Source withHeaders;
    withHeaders.address = "http://10.0.0.2/a.m3u8";
    withHeaders.headers.push_back({"Referer", "http://10.0.0.2/", addrlist::HeaderForm::suffix});
    CheckTally tally;
    EXPECT_TRUE(tally.addChannel(3, sourcesOf(2), {1}));
    EXPECT_FALSE(tally.addChannel(4, sourcesOf(2), {5}));  // no place of it: nothing to check
    EXPECT_FALSE(tally.addChannel(5, {}, {}));
    EXPECT_TRUE(tally.addChannel(6, {withHeaders}, {0}));
    const std::vector<CheckJob> jobs = tally.takeJobs();
    ASSERT_EQ(jobs.size(), 2u);
    EXPECT_EQ(jobs[0].source.url, "http://10.0.0.1/1");
    // The job carries the header's name and value; the form it had in the source is not part of
    // it.
    EXPECT_EQ(jobs[1].source, (SourceToCheck{"http://10.0.0.2/a.m3u8", {{"Referer", "http://10.0.0.2/"}}}));
    ASSERT_TRUE(tally.jobOf(1));
    EXPECT_EQ(tally.jobOf(1)->channel, 6u);
    EXPECT_EQ(tally.jobOf(0)->place, 1u);
    EXPECT_FALSE(tally.jobOf(2));
    EXPECT_FALSE(tally.take(2, ok()));  // a job the tally did not make
    // A channel never added is neither alive nor dead, and keeps every source.
    EXPECT_FALSE(tally.dead(5));
    EXPECT_EQ(tally.kept(5, 2), (SourcePlaces{0, 1}));
}

// Dead places carry over from an earlier check until they are checked again. Channel 1 starts at
// {0, 1}; adding places 1 and 2 leaves {0}; job 0 (place 1) turns out alive and job 1 (place 2)
// dead, so it ends at {0, 2} and keeps {1}.
TEST(CheckTally, ARecheckKeepsWhatWasKnownOfTheSourcesNotCheckedAgain) {
    // Known dead before: sources 0 and 1 of channel 1, source 0 of channel 2 (not checked again).
    CheckTally tally({{1, {0, 1}}, {2, {0}}});
    ASSERT_TRUE(tally.addChannel(1, sourcesOf(3), {1, 2}));
    tally.takeJobs();
    EXPECT_EQ(tally.deadSources().at(1), (SourcePlaces{0}));  // 1 is checked again
    // Place 1 settles the channel although place 2 has yet to answer and place 0 is known dead.
    EXPECT_FALSE(tally.take(0, ok()) == std::nullopt);
    tally.take(1, dead(Failure::tls, 0, true));
    EXPECT_EQ(tally.deadSources().at(1), (SourcePlaces{0, 2}));
    // Channel 2 was not added to this run, so its entry stands as it was given.
    EXPECT_EQ(tally.deadSources().at(2), (SourcePlaces{0}));
    EXPECT_EQ(tally.kept(1, 3), (SourcePlaces{1}));
}

// Jobs 0 and 1 belong to channel 1, jobs 2 and 3 to channel 2. Channel 1 is left out because its
// second source plays; in channel 2 only place 0 is listed, since place 1 failed in TLS without
// the untrusted mark.
TEST(CheckTally, SourcesThatFailedOnlyOnTheirCertificateInChannelsNotAlive) {
    CheckTally tally;
    tally.addChannel(1, sourcesOf(2), every(2));
    tally.addChannel(2, sourcesOf(2), every(2));
    tally.takeJobs();
    EXPECT_FALSE(tally.anyUntrusted());
    tally.take(0, dead(Failure::tls, 0, true));
    tally.take(1, ok());
    tally.take(2, dead(Failure::tls, 0, true));
    tally.take(3, dead(Failure::tls, 0, false));
    EXPECT_TRUE(tally.anyUntrusted());
    EXPECT_EQ(tally.untrustedOfNotAlive(), (PlacesByChannel{{2, {0}}}));
}

// True needs at least one dead source, and failures that can arise on this side, such as dns and
// unreachable. Skipped sources do not change the answer, while one alive source makes it false.
TEST(CheckTally, OnlyLocalFailuresSayNothingOfTheChannels) {
    struct Case {
        const char* name;
        std::vector<CheckResult> verdicts;
        bool onlyLocal;
    };
    const Case cases[] = {
        {"no name lookup, no route", {dead(Failure::dns), dead(Failure::unreachable)}, true},
        {"and skipped ones", {skipped(), dead(Failure::unreachable)}, true},
        {"a refusal is the peer's answer", {dead(Failure::dns), dead(Failure::refused)}, false},
        {"one alive source", {dead(Failure::dns), ok()}, false},
        {"nothing dead", {skipped()}, false},
        {"no verdict yet", {}, false},
    };
    for (const Case& c : cases) {
        CheckTally tally;
        // No takeJobs here: take accepts the job ids as soon as addChannel has made them. The case
        // without verdicts adds a channel with no sources, so no job exists.
        tally.addChannel(1, sourcesOf(c.verdicts.size()), every(c.verdicts.size()));
        for (std::size_t i = 0; i < c.verdicts.size(); ++i) tally.take(i, c.verdicts[i]);
        EXPECT_EQ(tally.onlyLocalFailures(), c.onlyLocal) << c.name;
    }
}

// An alive or skipped result shows its kind, a dead one its failure. The cases with a number are
// httpStatus, rtspStatus and otherError, and a code of 0 is still printed, as "http 0".
TEST(CheckResultWords, EveryResultAsItIsShown) {
    struct Case {
        CheckResult result;
        const char* words;
    };
    const Case cases[] = {
        {ok("hls"), "hls"},
        {ok("mpeg-ts"), "mpeg-ts"},
        {skipped(), "multicast"},
        {dead(Failure::dns), "dns"},
        {dead(Failure::refused), "refused"},
        {dead(Failure::unreachable), "unreachable"},
        {dead(Failure::timeout), "time-out"},
        {dead(Failure::httpStatus, 404), "http 404"},
        {dead(Failure::httpStatus, 0), "http 0"},
        {dead(Failure::rtspStatus, 454), "rtsp 454"},
        {dead(Failure::tls), "tls"},
        {dead(Failure::redirectLoop), "redirect loop"},
        {dead(Failure::badAddress), "bad address"},
        {dead(Failure::noReply), "no reply"},
        {dead(Failure::connectionLost), "connection lost"},
        {dead(Failure::badReply), "bad reply"},
        {dead(Failure::otherError, 18), "error 18"},
        {dead(Failure::notMedia), "not media"},
        {dead(Failure::emptyPlaylist), "empty playlist"},
        {dead(Failure::emptyManifest), "empty manifest"},
        {dead(Failure::playlistLoop), "playlist loop"},
        {dead(Failure::noKey), "no key"},
        {dead(Failure::noInitSection), "no init section"},
        {dead(Failure::notRtmp), "not rtmp"},
        {dead(Failure::outOfMemory), "out of memory"},
    };
    for (const Case& c : cases) EXPECT_EQ(detailText(c.result), c.words);
    // Compared as C strings, since EXPECT_EQ on two char pointers would compare addresses.
    EXPECT_STREQ(verdictName(Verdict::ok), "ok");
    EXPECT_STREQ(verdictName(Verdict::dead), "dead");
    EXPECT_STREQ(verdictName(Verdict::skipped), "skipped");
}

}  // namespace
}  // namespace mivuno::check
