/*
 * Holds the decisions about how to go on after a device's fault code, transport state or model
 * name, as functions without state or I/O. The caller keeps the retry counts and times and passes
 * them in.
 */
#include "cast/device_habits.h"

#include <algorithm>

namespace mivuno::cast {

bool setsUriAgainWithOtherType(int faultCode) {
    return faultCode == kIllegalMimeType;
}

bool stopsAndSetsUriAgain(int faultCode) {
    return faultCode == kTransportLocked;
}

// The pause still to come is counted in, so a retry that would start after the window is not
// begun.
bool playsAgain(int faultCode, int retriesDone, std::chrono::steady_clock::duration sinceFirstPlay) {
    return faultCode == kTransitionNotAvailable && retriesDone < kPlayRetries &&
           sinceFirstPlay + kPlayRetryPause <= kPlayRetryWindow;
}

bool pushesAgainWithoutMetadata(discovery::DeviceKind kind) {
    return kind == discovery::kUpnpRenderer;
}

bool stoppedUnfetched(std::optional<std::chrono::milliseconds> firstStopped, bool fetched) {
    // No stop seen yet gives false. A stop exactly at the window's end still counts, while
    // asksToAllow begins only past it.
    return firstStopped && *firstStopped <= kEarlyStopWindow && !fetched;
}

bool asksToAllow(TransportState state, std::chrono::milliseconds sincePlay, bool fetched) {
    return state == TransportState::transitioning && sincePlay > kEarlyStopWindow && !fetched;
}

bool answeredAllow(TransportState before, TransportState now) {
    return before == TransportState::transitioning && now == TransportState::stopped;
}

bool seeksInOtherUnit(int faultCode) {
    return faultCode == kTransitionNotAvailable || faultCode == kSeekModeNotSupported;
}

std::vector<std::string_view> otherSeekUnits(std::string_view refused,
                                             const std::vector<std::string>& allowed) {
    // The result follows the order of kSeekUnits, not the device's own list, and is empty when no
    // other unit is allowed.
    std::vector<std::string_view> out;
    for (std::string_view unit : kSeekUnits)
        if (unit != refused && std::find(allowed.begin(), allowed.end(), unit) != allowed.end())
            out.push_back(unit);
    return out;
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
    // The name must match exactly, case included; any other model gets a default ModelCodecs.
    for (const Known& known : kKnown)
        if (model == known.model) return known.codecs;
    return {};
}

}  // namespace mivuno::cast
