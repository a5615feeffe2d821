// The confirmation of a push, fed literal poll sequences: what proves playing (an advance on our URI, the
// bytes our server sent), what is a refusal, and the traps: a renderer that says PLAYING for an address it
// cannot fetch, one that keeps the previous media's duration, one that holds another URI than ours.
#include "session/play_confirmation.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mivuno;
using namespace mivuno::session;
using namespace std::chrono_literals;

namespace {

using Ms = std::optional<std::chrono::milliseconds>;
// Converts to an empty Ms where a Step takes a position. That is not the same as 0ms: a position
// read as zero can be the start of an advance, a missing one cannot.
constexpr std::nullopt_t kUnknown = std::nullopt;
constexpr const char* kOurs = "http://10.0.0.1:8000/clip.mp4";
// Differs from kOurs in the file name alone, so host and port are not enough to tell our media
// from another's.
constexpr const char* kForeign = "http://10.0.0.1:8000/previous.mp4";
constexpr const char* kWithQuery = "http://10.0.0.1:8000/clip.mp4?a=1&b=2";
constexpr const char* kWithQueryEscaped = "http://10.0.0.1:8000/clip.mp4?a=1&amp;b=2";

// One poll in short literal form, which toPoll turns into the PlayPoll that feed takes. The field
// at counts from Play, not from the step before, so it grows along a sequence.
struct Step {
    cast::CallOutcome outcome;
    cast::TransportState state;
    Ms position;
    const char* uri;
    std::chrono::milliseconds at;
    // Empty when the poll carries no count at all, which differs from a count of zero bytes: the
    // latter is what leads to notFetched.
    std::optional<mivuno::server::ServedCount> served;
};

// Leaves served empty, so only the position and the state can decide. The URI comes last to let
// most steps default to ours; an empty string there plays a device that names none.
Step answered(cast::TransportState state, Ms position, std::chrono::milliseconds at,
              const char* uri = kOurs) {
    return {cast::CallOutcome::done, state, position, uri, at, std::nullopt};
}
// Leaves the position unknown, so a playing verdict in these cases can rest on the bytes alone.
Step servedStep(cast::TransportState state, std::uint64_t bytes, std::int64_t size,
                std::chrono::milliseconds at) {
    return {cast::CallOutcome::done, state, kUnknown, kOurs, at, mivuno::server::ServedCount{bytes, size}};
}
// The time still moves on in a silent step: polls that go unanswered use up the limit like the
// others.
Step silent(std::chrono::milliseconds at) {
    return {cast::CallOutcome::noAnswer, cast::TransportState::unknown, kUnknown, "", at, std::nullopt};
}
Step faulted(std::chrono::milliseconds at) {
    return {cast::CallOutcome::refused, cast::TransportState::unknown, kUnknown, "", at, std::nullopt};
}

// Builds the poll from a fresh PlayPoll for every step, so nothing but the confirmation itself
// carries over from one step to the next.
PlayPoll toPoll(const Step& s) {
    PlayPoll poll;
    poll.result.outcome = s.outcome;
    // A Step holds only an outcome, while a fault also has a code and a text, so the whole result
    // is replaced here.
    if (s.outcome == cast::CallOutcome::refused)
        poll.result = {cast::CallOutcome::refused, 716, "716 Resource not found"};
    poll.state = s.state;
    poll.position = s.position;
    poll.uri = s.uri;
    poll.served = s.served;
    poll.sincePlay = s.at;
    return poll;
}

constexpr cast::TransportState kPlaying = cast::TransportState::playing;
constexpr cast::TransportState kStopped = cast::TransportState::stopped;
constexpr cast::TransportState kTransitioning = cast::TransportState::transitioning;

// A row of the table below. The reason stands last with a default, so rows that end in anything
// but a refusal can leave it out.
struct Case {
    const char* name;
    // Goes to the constructor and holds for the whole case, unlike Step::served, which is the
    // count at one poll.
    bool served;  // media we serve
    std::vector<Step> steps;
    PlayVerdict verdict;    // after the last step
    // Counted from 0. In a row that expects keepPolling it is simply the last index, so that the
    // earlier steps are checked too.
    std::size_t decidedAt;  // index of the step that decided
    RefusalReason reason = RefusalReason::none;
};

}  // namespace

// Runs every row with the default limits. The rows also pin the order of the checks: a position
// going from 0ms to 1000ms at 15200ms is still playing, so evidence has to be weighed before the
// time limit. With served media, zero bytes keep polling at 4900ms and give notFetched at 5000ms,
// while 1024 bytes at 6000ms keep polling.
TEST(PlayConfirmation, Sequences) {
    // An advance needs two positions, both read on our URI. From 0ms at the first poll to 4000ms
    // at the third counts although the second went unanswered, so silence must not drop the
    // earlier position. From 0ms on the foreign URI to 3000ms on ours does not count, and the next
    // 3000ms on ours adds no advance, so that row ends in keepPolling.
    const std::vector<Case> cases = {
        {"a live stream: the position advances on our URI",
         false,
         {answered(kPlaying, 1000ms, 500ms), answered(kPlaying, 1000ms, 1000ms),
          answered(kPlaying, 1500ms, 1500ms)},
         PlayVerdict::playing,
         2},
        {"an advance across a poll that did not answer",
         false,
         {answered(kPlaying, 0ms, 500ms), silent(3500ms), answered(kPlaying, 4000ms, 4000ms)},
         PlayVerdict::playing,
         2},
        {"the stale-duration trap: PLAYING at 0:00:00 with the last media's duration proves nothing",
         false,
         {answered(kPlaying, 0ms, 500ms), answered(kPlaying, 0ms, 7000ms), answered(kPlaying, 0ms, 15000ms)},
         PlayVerdict::unconfirmed,
         2},
        {"an advancing position on another URI proves nothing, and two such polls refuse",
         false,
         {answered(kPlaying, 1000ms, 500ms, kForeign), answered(kPlaying, 2000ms, 1000ms, kForeign)},
         PlayVerdict::refused,
         1,
         RefusalReason::foreignUri},
        {"one foreign URI while the device switches is not a refusal",
         false,
         {answered(kTransitioning, 5000ms, 500ms, kForeign), answered(kPlaying, 0ms, 1000ms),
          answered(kPlaying, 500ms, 1500ms)},
         PlayVerdict::playing,
         2},
        {"an advance from a position read on another URI does not count",
         false,
         {answered(kPlaying, 0ms, 500ms, kForeign), answered(kPlaying, 3000ms, 1000ms),
          answered(kPlaying, 3000ms, 1500ms)},
         PlayVerdict::keepPolling,
         2},
        {"a device that names no URI: a live stream we do not serve stays unconfirmed",
         false,
         {answered(kPlaying, kUnknown, 500ms, ""), answered(kPlaying, kUnknown, 15500ms, "")},
         PlayVerdict::unconfirmed,
         1},
        {"an advancing position while not PLAYING is not enough",
         false,
         {answered(kTransitioning, 0ms, 500ms), answered(cast::TransportState::paused, 2000ms, 1000ms)},
         PlayVerdict::keepPolling,
         1},
        {"a position going back is no advance",
         false,
         {answered(kPlaying, 5000ms, 500ms), answered(kPlaying, 1000ms, 1000ms)},
         PlayVerdict::keepPolling,
         1},
        {"refused after TRANSITIONING: STOPPED twice",
         false,
         {answered(kTransitioning, kUnknown, 500ms), answered(kStopped, 0ms, 1000ms),
          answered(kStopped, 0ms, 1500ms)},
         PlayVerdict::refused,
         2,
         RefusalReason::stopped},
        {"a fast refusal that never shows TRANSITIONING",
         false,
         {answered(cast::TransportState::noMedia, kUnknown, 500ms), answered(kStopped, kUnknown, 1000ms)},
         PlayVerdict::refused,
         1,
         RefusalReason::stopped},
        {"a poll without answer neither counts nor breaks a STOPPED run",
         false,
         {answered(kStopped, 0ms, 500ms), silent(3500ms), answered(kStopped, 0ms, 4000ms)},
         PlayVerdict::refused,
         2,
         RefusalReason::stopped},
        {"a fault refuses at once",
         false,
         {answered(kTransitioning, kUnknown, 500ms), faulted(1000ms)},
         PlayVerdict::refused,
         1,
         RefusalReason::fault},
        {"never answered: no answer when the time runs out",
         false,
         {silent(3000ms), silent(9000ms), silent(15000ms)},
         PlayVerdict::noAnswer,
         2},
        {"answered once, then silent: unconfirmed",
         false,
         {answered(kTransitioning, kUnknown, 500ms), silent(15000ms)},
         PlayVerdict::unconfirmed,
         1},
        {"a poll that proves playing counts even when it ends after the limit",
         false,
         {answered(kPlaying, 0ms, 500ms), answered(kPlaying, 1000ms, 15200ms)},
         PlayVerdict::playing,
         1},
        {"once decided the verdict stays",
         false,
         {answered(kPlaying, 0ms, 500ms), answered(kPlaying, 500ms, 1000ms), answered(kStopped, 0ms, 1500ms),
          answered(kStopped, 0ms, 2000ms), faulted(2500ms)},
         PlayVerdict::playing,
         1},
        {"served: 256 KiB sent to the device while PLAYING proves it, without any position",
         true,
         {servedStep(kTransitioning, 64 * 1024, 50'000'000, 500ms),
          servedStep(kPlaying, 100 * 1024, 50'000'000, 1000ms),
          servedStep(kPlaying, 256 * 1024, 50'000'000, 1500ms)},
         PlayVerdict::playing,
         2},
        {"served: a file smaller than 256 KiB sent whole proves it",
         true,
         {servedStep(kPlaying, 1000, 4000, 500ms), servedStep(kPlaying, 4000, 4000, 1000ms)},
         PlayVerdict::playing,
         1},
        {"served: bytes sent while not PLAYING count once it plays",
         true,
         {servedStep(kTransitioning, 300 * 1024, 50'000'000, 500ms),
          servedStep(kPlaying, 300 * 1024, 50'000'000, 1000ms)},
         PlayVerdict::playing,
         1},
        {"served: PLAYING with nothing fetched in 5 s is named",
         true,
         {servedStep(kPlaying, 0, -1, 500ms), servedStep(kPlaying, 0, -1, 4900ms),
          servedStep(kPlaying, 0, -1, 5000ms)},
         PlayVerdict::notFetched,
         2},
        {"served: a little fetched, never enough: unconfirmed, not 'not fetched'",
         true,
         {servedStep(kPlaying, 1024, 50'000'000, 500ms), servedStep(kPlaying, 1024, 50'000'000, 6000ms),
          servedStep(kPlaying, 1024, 50'000'000, 15000ms)},
         PlayVerdict::unconfirmed,
         2},
    };
    for (const Case& c : cases) {
        // A new confirmation for each row, because a decided verdict stays and would leak into the
        // next one.
        PlayConfirmation confirmation(kOurs, c.served);
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            // Steps after the decision are fed as well: the row that plays at step 1 then gets two
            // STOPPED polls and a fault, none of which may change the verdict.
            const PlayVerdict verdict = confirmation.feed(toPoll(c.steps[i]));
            // Catches a verdict that comes too early, which the check after the loop would miss if
            // the early verdict were the expected one.
            if (i < c.decidedAt) {
                EXPECT_EQ(verdict, PlayVerdict::keepPolling) << c.name << ", step " << i;
            }
        }
        EXPECT_EQ(confirmation.verdict(), c.verdict) << c.name;
        // Compared for every row, so a verdict other than refused must leave the reason at none.
        EXPECT_EQ(confirmation.reason(), c.reason) << c.name;
    }
}

// Three confirmations, one for the fault and one for each limit. The braces hold the overall limit
// first, then the fetch limit.
TEST(PlayConfirmation, TheRefusingFaultIsKeptAndTheLimitsAreParameters) {
    PlayConfirmation confirmation(kOurs, false, {2s, 1s});
    PlayPoll poll;
    poll.result = {cast::CallOutcome::refused, 716, "716 Resource not found"};
    // Well before either limit, so only the fault can have decided.
    poll.sincePlay = 500ms;
    EXPECT_EQ(confirmation.feed(poll), PlayVerdict::refused);
    EXPECT_EQ(confirmation.fault().code, 716);

    PlayConfirmation shortWait(kOurs, false, {2s, 1s});
    PlayPoll waiting;
    // The device has to have answered: with no answer at all, the end of the time would give
    // noAnswer instead of unconfirmed.
    waiting.result = cast::CallResult::done();
    waiting.state = kTransitioning;
    waiting.sincePlay = 1999ms;
    EXPECT_EQ(shortWait.feed(waiting), PlayVerdict::keepPolling);
    // The limit is inclusive: 1999ms keeps polling and 2000ms, equal to the 2 s given, ends it.
    // The 1 s fetch limit has already passed by then but does not apply, as this media is not
    // served by us.
    waiting.sincePlay = 2000ms;
    EXPECT_EQ(shortWait.feed(waiting), PlayVerdict::unconfirmed);

    // The overall limit is moved out to 10 s so that a verdict at 1000ms can come only from the
    // fetch limit.
    PlayConfirmation shortFetch(kOurs, true, {10s, 1s});
    // The poll is reused and still says TRANSITIONING, so this also shows that notFetched does not
    // wait for PLAYING.
    waiting.served = mivuno::server::ServedCount{};
    waiting.sincePlay = 999ms;
    EXPECT_EQ(shortFetch.feed(waiting), PlayVerdict::keepPolling);
    waiting.sincePlay = 1000ms;
    EXPECT_EQ(shortFetch.feed(waiting), PlayVerdict::notFetched);
}

// A known code gets its plain reason added in parentheses after the device's own text. A code
// without one, such as 402, and a call that got no answer keep their text unchanged.
TEST(CallResult, CodesUsersMeetCarryAPlainReason) {
    EXPECT_EQ(cast::explained({cast::CallOutcome::refused, 714, "714 Illegal MIME-type"}),
              "714 Illegal MIME-type (the TV does not accept this format)");
    // Checks only that a reason exists for each of these codes, so the wording can change without
    // touching this line.
    for (int code : {701, 704, 714, 716, 718}) EXPECT_FALSE(cast::plainReason(code).empty()) << code;
    EXPECT_EQ(cast::explained({cast::CallOutcome::refused, 402, "402 Invalid Args"}), "402 Invalid Args");
    EXPECT_EQ(cast::explained({cast::CallOutcome::noAnswer, 0, "no answer within 3 s"}),
              "no answer within 3 s");
}

// Some renderers (Rygel) report the URI still XML-escaped once: that is our media, not another's.
TEST(PlayConfirmation, OurUriReportedXmlEscapedIsOurs) {
    // Takes the address with a plain ampersand, while both polls below report it as &amp;. Were
    // the two taken for different URIs, the second poll would be refused as foreign.
    PlayConfirmation confirmation(kWithQuery, false);
    // The verdict is not looked at here: a single position proves nothing, it only gives the next
    // poll something to advance from.
    confirmation.feed(toPoll(answered(kPlaying, 0ms, 500ms, kWithQueryEscaped)));
    // From 0ms to 1000ms is an advance, and it counts only if both polls were accepted as ours.
    EXPECT_EQ(confirmation.feed(toPoll(answered(kPlaying, 1000ms, 1000ms, kWithQueryEscaped))),
              PlayVerdict::playing);
}
