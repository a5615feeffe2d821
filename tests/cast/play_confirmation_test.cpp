// The confirmation of a push, fed literal poll sequences: what proves playing, what is a refusal, and the
// renderer that says PLAYING for an address it cannot fetch.
#include "cast/play_confirmation.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;
using namespace std::chrono_literals;

namespace {

using Ms = std::optional<std::chrono::milliseconds>;
// Means that the renderer gave no usable value. It differs from 0ms, which is a reported zero, and
// the table has rows for both.
constexpr std::nullopt_t kUnknown = std::nullopt;

// One poll in short form. The time is counted from Play, not from the step before, and goes into
// sincePlay unchanged.
struct Step {
    PlayPoll::Kind kind;
    const char* state;
    Ms position;
    Ms duration;
    std::chrono::milliseconds at;
};

Step answered(const char* state, Ms position, Ms duration, std::chrono::milliseconds at) {
    return {PlayPoll::Kind::answered, state, position, duration, at};
}
// State and times are left blank because a poll without an answer has none to report.
Step silent(std::chrono::milliseconds at) {
    return {PlayPoll::Kind::noAnswer, "", kUnknown, kUnknown, at};
}
// Carries no code or description; the loop of the test adds the same fault to each such poll.
Step faulted(std::chrono::milliseconds at) {
    return {PlayPoll::Kind::fault, "", kUnknown, kUnknown, at};
}

// A row expecting keepPolling has decidedAt at its last step, since nothing was decided and the
// steps before it are still checked.
struct Case {
    const char* name;
    std::vector<Step> steps;
    PlayVerdict verdict;  // after the last step
    std::size_t
        decidedAt;  // index of the step that decided (steps.size() - 1 unless later steps are ignored)
};

}  // namespace

TEST(PlayConfirmation, Sequences) {
    // With the default limit the trap row still polls at 14500ms and ends at 15000ms. PLAYING is
    // proved by a duration above zero, even at position 0, or by a position that grows: 1000,
    // 1000, 1500 proves it at the third poll. Refusal takes two stopped answers in a row, where
    // NO_MEDIA_PRESENT counts like STOPPED and TRANSITIONING starts the count again. Proof is
    // weighed before the limit, so PLAYING at 15200ms still wins. A single answer turns the final
    // noAnswer into unconfirmed.
    const std::vector<Case> cases = {
        {"a file: PLAYING with a duration",
         {answered("TRANSITIONING", 0ms, kUnknown, 500ms), answered("PLAYING", 0ms, 30000ms, 1000ms)},
         PlayVerdict::playing,
         1},
        {"a live stream: no duration, the position advances",
         {answered("PLAYING", 1000ms, kUnknown, 500ms), answered("PLAYING", 1000ms, kUnknown, 1000ms),
          answered("PLAYING", 1500ms, kUnknown, 1500ms)},
         PlayVerdict::playing,
         2},
        {"an advance across a poll that did not answer",
         {answered("PLAYING", 0ms, kUnknown, 500ms), silent(3500ms),
          answered("PLAYING", 4000ms, kUnknown, 4000ms)},
         PlayVerdict::playing,
         2},
        {"the trap: PLAYING, 0:00:00 of 0:00:00 for ever",
         {answered("PLAYING", 0ms, 0ms, 500ms), answered("PLAYING", 0ms, 0ms, 7000ms),
          answered("PLAYING", 0ms, 0ms, 14500ms), answered("PLAYING", 0ms, 0ms, 15000ms)},
         PlayVerdict::unconfirmed,
         3},
        {"PLAYING with the position unknown and no duration proves nothing",
         {answered("PLAYING", kUnknown, kUnknown, 500ms), answered("PLAYING", kUnknown, kUnknown, 15500ms)},
         PlayVerdict::unconfirmed,
         1},
        {"an advancing position while not PLAYING is not enough",
         {answered("TRANSITIONING", 0ms, kUnknown, 500ms),
          answered("PAUSED_PLAYBACK", 2000ms, 9000ms, 1000ms)},
         PlayVerdict::keepPolling,
         1},
        {"a position going back is no advance",
         {answered("PLAYING", 5000ms, kUnknown, 500ms), answered("PLAYING", 1000ms, kUnknown, 1000ms)},
         PlayVerdict::keepPolling,
         1},
        {"refused after TRANSITIONING: STOPPED twice",
         {answered("TRANSITIONING", kUnknown, kUnknown, 500ms), answered("STOPPED", 0ms, 0ms, 1000ms),
          answered("STOPPED", 0ms, 0ms, 1500ms)},
         PlayVerdict::refused,
         2},
        {"a fast refusal that never shows TRANSITIONING",
         {answered("NO_MEDIA_PRESENT", kUnknown, kUnknown, 500ms),
          answered("STOPPED", kUnknown, kUnknown, 1000ms)},
         PlayVerdict::refused,
         1},
        {"one STOPPED before PLAYING is not a refusal",
         {answered("STOPPED", 0ms, 0ms, 500ms), answered("TRANSITIONING", 0ms, 0ms, 1000ms),
          answered("STOPPED", 0ms, 0ms, 1500ms), answered("PLAYING", 0ms, 60000ms, 2000ms)},
         PlayVerdict::playing,
         3},
        {"a poll without answer neither counts nor breaks a STOPPED run",
         {answered("STOPPED", 0ms, 0ms, 500ms), silent(3500ms), answered("STOPPED", 0ms, 0ms, 4000ms)},
         PlayVerdict::refused,
         2},
        {"a fault refuses at once",
         {answered("TRANSITIONING", kUnknown, kUnknown, 500ms), faulted(1000ms)},
         PlayVerdict::refused,
         1},
        {"never answered: no answer when the time runs out",
         {silent(3000ms), silent(6000ms), silent(9000ms), silent(12000ms), silent(15000ms)},
         PlayVerdict::noAnswer,
         4},
        {"answered once, then silent: unconfirmed",
         {answered("TRANSITIONING", kUnknown, kUnknown, 500ms), silent(15000ms)},
         PlayVerdict::unconfirmed,
         1},
        {"a poll that proves playing counts even when it ends after the limit",
         {answered("TRANSITIONING", kUnknown, kUnknown, 500ms), answered("PLAYING", 0ms, 5000ms, 15200ms)},
         PlayVerdict::playing,
         1},
        {"once decided the verdict stays",
         {answered("PLAYING", 0ms, 30000ms, 500ms), answered("STOPPED", 0ms, 0ms, 1000ms),
          answered("STOPPED", 0ms, 0ms, 1500ms), faulted(2000ms)},
         PlayVerdict::playing,
         0},
    };
    for (const Case& c : cases) {
        // A new object for each row, because it carries the last position, the stopped count and
        // the verdict from poll to poll.
        PlayConfirmation confirmation;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            PlayPoll poll;
            poll.kind = c.steps[i].kind;
            poll.state = c.steps[i].state;
            poll.position = c.steps[i].position;
            poll.duration = c.steps[i].duration;
            poll.sincePlay = c.steps[i].at;
            // Set for fault polls alone, so the other kinds keep the default fault.
            if (poll.kind == PlayPoll::Kind::fault) poll.fault = {716, "Resource not found"};
            const PlayVerdict verdict = confirmation.feed(poll);
            // Catches a verdict given too early, which the check after the loop would miss because
            // a verdict does not change once given. Steps from decidedAt on are fed without a
            // check here.
            if (i < c.decidedAt) {
                EXPECT_EQ(verdict, PlayVerdict::keepPolling) << c.name << ", step " << i;
            }
        }
        // Read after the last step, so rows with steps beyond decidedAt also prove that those are
        // ignored: in the last row two STOPPED answers and a fault leave playing in place.
        EXPECT_EQ(confirmation.verdict(), c.verdict) << c.name;
    }
}

// Uses a limit of 2 s in place of the default to show that the limit follows the constructor
// argument.
TEST(PlayConfirmation, TheRefusingFaultIsKeptAndTheLimitIsAParameter) {
    PlayConfirmation confirmation(2s);
    PlayPoll poll;
    poll.kind = PlayPoll::Kind::fault;
    poll.fault = {716, "Resource not found"};
    poll.sincePlay = 500ms;
    EXPECT_EQ(confirmation.feed(poll), PlayVerdict::refused);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(confirmation.fault(), (SoapFault{716, "Resource not found"}));

    PlayConfirmation shortWait(2s);
    PlayPoll waiting;
    waiting.kind = PlayPoll::Kind::answered;
    waiting.state = "TRANSITIONING";
    // One millisecond below the limit still polls, and the limit itself ends the wait. The same
    // poll is fed twice with a new time, so the time alone explains the change of verdict.
    waiting.sincePlay = 1999ms;
    EXPECT_EQ(shortWait.feed(waiting), PlayVerdict::keepPolling);
    waiting.sincePlay = 2000ms;
    EXPECT_EQ(shortWait.feed(waiting), PlayVerdict::unconfirmed);
}
