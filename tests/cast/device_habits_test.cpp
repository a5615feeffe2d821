// The device habits by table: which faults are tried again and how often, which refusals the bridge mends,
// which kinds get a push again without metadata, and what each Cast receiver model adds.
#include "cast/device_habits.h"

#include <gtest/gtest.h>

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
    };
    const std::vector<Case> cases = {
        {kIllegalMimeType, true, false, true},         // 714
        {kTransitionNotAvailable, false, true, true},  // 701
        {kResourceNotFound, false, false, true},       // 716
        {kActionFailed, false, false, true},           // 500
        {704, false, false, false},                    // a format it cannot play: the bridge changes nothing
        {718, false, false, false},
        {402, false, false, false},
        {0, false, false, false},  // no code at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(setsUriAgainWithOtherType(c.code), c.otherType) << c.code;
        EXPECT_EQ(playsAgain(c.code, 0, 0ms), c.playAgain) << c.code;
        EXPECT_EQ(bridgeMendsRefusal(c.code), c.bridgeMends) << c.code;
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
