/*
 * Maps UPnP transport state names to the enum by exact, case-sensitive comparison; any other text,
 * such as "playing" in lower case, yields unknown, not an error.
 */
#include "session/transport_state.h"

namespace mivuno::session {

TransportState transportStateFromText(std::string_view text) {
    if (text == "PLAYING") return TransportState::playing;
    if (text == "PAUSED_PLAYBACK") return TransportState::paused;
    if (text == "STOPPED") return TransportState::stopped;
    if (text == "TRANSITIONING") return TransportState::transitioning;
    if (text == "NO_MEDIA_PRESENT") return TransportState::noMedia;
    return TransportState::unknown;
}

}  // namespace mivuno::session
