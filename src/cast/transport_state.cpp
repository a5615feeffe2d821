/*
 * Maps a renderer's transport state words to the enum and back, keeping no state of its own.
 */
#include "cast/transport_state.h"

namespace mivuno::cast {

// Matches exactly, letter case and blanks included: "playing" or "PLAYING " gives unknown.
TransportState transportStateFromText(std::string_view text) {
    if (text == "PLAYING") return TransportState::playing;
    if (text == "PAUSED_PLAYBACK") return TransportState::paused;
    if (text == "STOPPED") return TransportState::stopped;
    if (text == "TRANSITIONING") return TransportState::transitioning;
    if (text == "NO_MEDIA_PRESENT") return TransportState::noMedia;
    return TransportState::unknown;
}

// Not a full inverse: "PAUSED_RECORDING" reads as unknown and comes back as "-". The views point
// at string literals, so they stay valid.
std::string_view transportStateText(TransportState state) {
    switch (state) {
        case TransportState::playing:
            return "PLAYING";
        case TransportState::paused:
            return "PAUSED_PLAYBACK";
        case TransportState::stopped:
            return "STOPPED";
        case TransportState::transitioning:
            return "TRANSITIONING";
        case TransportState::noMedia:
            return "NO_MEDIA_PRESENT";
        case TransportState::unknown:
            break;
    }
    return "-";
}

}  // namespace mivuno::cast
