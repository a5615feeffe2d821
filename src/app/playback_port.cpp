#include "app/playback_port.h"

#include <string_view>

namespace mivuno::app {

TransportState transportStateFromText(std::string_view text) {
    if (text == "PLAYING") return TransportState::playing;
    if (text == "PAUSED_PLAYBACK") return TransportState::paused;
    if (text == "STOPPED") return TransportState::stopped;
    if (text == "TRANSITIONING") return TransportState::transitioning;
    if (text == "NO_MEDIA_PRESENT") return TransportState::noMedia;
    return TransportState::unknown;
}

// MISSING: the adapter over the cast library's control calls (AVTransport and RenderingControl with their
// deadlines, and the push's confirmation). Until it is written no port is made, so after a push to a real
// renderer the strip stays disabled with an empty status rather than show anything the device did not say.
std::shared_ptr<PlaybackPort> libraryPlaybackPort(const discovery::CastDeviceFields&) {
    return nullptr;
}

}  // namespace mivuno::app
