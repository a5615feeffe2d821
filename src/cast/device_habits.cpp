#include "cast/device_habits.h"

namespace mivuno::cast {

bool setsUriAgainWithOtherType(int faultCode) {
    return faultCode == kIllegalMimeType;
}

bool playsAgain(int faultCode, int retriesDone, std::chrono::steady_clock::duration sinceFirstPlay) {
    return faultCode == kTransitionNotAvailable && retriesDone < kPlayRetries &&
           sinceFirstPlay + kPlayRetryPause <= kPlayRetryWindow;
}

bool pushesAgainWithoutMetadata(discovery::DeviceKind kind) {
    return kind == discovery::kUpnpRenderer;
}

bool bridgeMendsRefusal(int faultCode) {
    return faultCode == kIllegalMimeType || faultCode == kResourceNotFound ||
           faultCode == kTransitionNotAvailable || faultCode == kActionFailed;
}

ModelCodecs castReceiverCodecs(std::string_view model) {
    struct Known {
        std::string_view model;
        ModelCodecs codecs;
    };
    static constexpr Known kKnown[] = {
        {"Chromecast Ultra", {true, false}},
        {"Google TV Streamer", {true, true}},
    };
    for (const Known& known : kKnown)
        if (model == known.model) return known.codecs;
    return {};
}

}  // namespace mivuno::cast
