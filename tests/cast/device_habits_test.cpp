// The device habits by table: which faults are tried again and how often, which refusals the bridge mends,
// which kinds get a push again without metadata, which pushes stopped unfetched, when the user is asked to
// allow the device and when the television answered, the seek units tried after a refusal, and what each Cast
// receiver model adds.
#include "cast/device_habits.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace mivuno;
using namespace mivuno::cast;
using namespace std::chrono_literals;

TEST(DeviceHabits, FaultsTriedAgainAndMendedByTheBridge) {
    struct Case {
        int code;
        bool otherType;  // SetAVTransportURI once more with the other protocolInfo type
        bool playAgain;  // Play again at once after the first refusal
        bool bridgeMends;
        bool unlocks;     // Stop, then SetAVTransportURI once more
        bool otherUnits;  // Seek in another unit the renderer allows
    };
    const std::vector<Case> cases = {
        {kIllegalMimeType, true, false, true, false, false},        // 714
        {kTransitionNotAvailable, false, true, true, false, true},  // 701
        {kResourceNotFound, false, false, true, false, false},      // 716
        {kActionFailed, false, false, true, false, false},          // 500
        {kTransportLocked, false, false, false, true, false},       // 705
        {kSeekModeNotSupported, false, false, false, false, true},  // 710
        {704, false, false, false, false, false},  // a format it cannot play: the bridge changes nothing
        {718, false, false, false, false, false},
        {711, false, false, false, false, false},  // a target it cannot reach: no other unit reaches it
        {402, false, false, false, false, false},
        {0, false, false, false, false, false},  // no code at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setsUriAgainWithOtherType(c.code), c.otherType) << c.code;
        EXPECT_EQ(playsAgain(c.code, 0, 0ms), c.playAgain) << c.code;
        EXPECT_EQ(bridgeMendsRefusal(c.code), c.bridgeMends) << c.code;
        EXPECT_EQ(stopsAndSetsUriAgain(c.code), c.unlocks) << c.code;
        EXPECT_EQ(seeksInOtherUnit(c.code), c.otherUnits) << c.code;
    }
}

TEST(DeviceHabits, PlayIsSentAgainAtMostThreeTimesWithinTwoSeconds) {
    struct Case {
        int retriesDone;
        std::chrono::milliseconds sinceFirstPlay;
        bool again;
    };
    const std::vector<Case> cases = {
        {0, 0ms, true},     {1, 500ms, true}, {2, 1000ms, true}, {3, 1500ms, false},  // three retries made
        {2, 1500ms, true},   // the next Play at 2 s is still within the window
        {2, 1501ms, false},  // it would come after 2 s
        {0, 1800ms, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(playsAgain(kTransitionNotAvailable, c.retriesDone, c.sinceFirstPlay), c.again)
            << c.retriesDone << " retries, " << c.sinceFirstPlay.count() << " ms";
    EXPECT_EQ(kPlayRetryPause, 500ms);
}

TEST(DeviceHabits, OnlyAUpnpRendererGetsAPushAgainWithoutMetadata) {
    EXPECT_TRUE(pushesAgainWithoutMetadata(discovery::kUpnpRenderer));
    EXPECT_FALSE(pushesAgainWithoutMetadata(discovery::kFlingReceiver));
    EXPECT_FALSE(pushesAgainWithoutMetadata(discovery::kCastReceiver));
}

TEST(DeviceHabits, APushStoppedUnfetchedWithinTwoSecondsOfPlay) {
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> firstStopped;
        bool fetched;
        bool again;
    };
    const std::vector<Case> cases = {
        {"stopped at 1 s, nothing fetched", 1000ms, false, true},
        {"stopped at the first poll", 0ms, false, true},
        {"stopped at 2 s", 2000ms, false, true},
        {"stopped after 2 s", 2001ms, false, false},
        {"stopped after fetching", 1000ms, true, false},
        {"never stopped", std::nullopt, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(stoppedUnfetched(c.firstStopped, c.fetched), c.again) << c.name;
}

TEST(DeviceHabits, ATelevisionAskingToAllowAndItsAnswer) {
    using cast::TransportState;
    struct Case {
        const char* name;
        TransportState state;
        std::chrono::milliseconds sincePlay;
        bool fetched;
        bool asks;
    };
    const std::vector<Case> cases = {
        {"transitioning past 2 s, nothing fetched", TransportState::transitioning, 2500ms, false, true},
        {"transitioning within 2 s", TransportState::transitioning, 2000ms, false, false},
        {"transitioning after a fetch", TransportState::transitioning, 2500ms, true, false},
        {"stopped", TransportState::stopped, 2500ms, false, false},
        {"playing", TransportState::playing, 2500ms, false, false},
    };
    for (const Case& c : cases) EXPECT_EQ(asksToAllow(c.state, c.sincePlay, c.fetched), c.asks) << c.name;

    struct Answer {
        TransportState before;
        TransportState now;
        bool answered;
    };
    const std::vector<Answer> answers = {
        {TransportState::transitioning, TransportState::stopped, true},
        {TransportState::transitioning, TransportState::transitioning, false},
        {TransportState::transitioning, TransportState::playing, false},  // it plays: the confirmation's
        {TransportState::stopped, TransportState::stopped, false},
        {TransportState::unknown, TransportState::stopped, false},
    };
    for (const Answer& a : answers)
        EXPECT_EQ(answeredAllow(a.before, a.now), a.answered)
            << transportStateText(a.before) << " -> " << transportStateText(a.now);
    EXPECT_EQ(kAllowWait, 30s);
}

TEST(DeviceHabits, SeekUnitsTriedAfterARefusalAreThoseAllowedInOrder) {
    using Units = std::vector<std::string_view>;
    struct Case {
        const char* name;
        std::string_view refused;
        std::vector<std::string> allowed;
        Units tried;
    };
    const std::vector<Case> cases = {
        {"absolute time and count allowed", "REL_TIME", {"ABS_COUNT", "ABS_TIME"}, {"ABS_TIME", "ABS_COUNT"}},
        {"every unit allowed",
         "REL_TIME",
         {"TRACK_NR", "REL_TIME", "ABS_TIME", "ABS_COUNT"},
         {"ABS_TIME", "ABS_COUNT"}},
        {"the count alone", "REL_TIME", {"ABS_COUNT"}, {"ABS_COUNT"}},
        {"an absolute time refused", "ABS_TIME", {"REL_TIME", "ABS_TIME"}, {"REL_TIME"}},
        {"only units we do not send", "REL_TIME", {"TRACK_NR", "X_DLNA_REL_BYTE"}, {}},
        {"nothing allowed (no description)", "REL_TIME", {}, {}},
        {"names as written only", "REL_TIME", {"abs_time", " ABS_TIME"}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(otherSeekUnits(c.refused, c.allowed), c.tried) << c.name;
}

TEST(DeviceHabits, CastReceiverModelsThatAddCodecs) {
    struct Case {
        const char* model;
        bool hevc;
        bool ac3;
    };
    const std::vector<Case> cases = {
        {"Chromecast Ultra", true, false},
        {"Google TV Streamer", true, true},
        {"Chromecast", false, false},
        {"chromecast ultra", false, false},  // the name as the receiver sends it, letter case included
        {"Chromecast Ultra ", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const ModelCodecs codecs = castReceiverCodecs(c.model);
        EXPECT_EQ(codecs.hevc, c.hevc) << c.model;
        EXPECT_EQ(codecs.ac3, c.ac3) << c.model;
    }
}
