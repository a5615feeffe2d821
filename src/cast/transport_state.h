// The one vocabulary of a device's transport, whatever its kind.
#pragma once

#include <string_view>

namespace mivuno::cast {

enum class TransportState { unknown, playing, paused, stopped, transitioning, noMedia };

// CurrentTransportState as UPnP renderers send it: PLAYING, PAUSED_PLAYBACK, STOPPED, TRANSITIONING,
// NO_MEDIA_PRESENT; any other text (PAUSED_RECORDING, a vendor's own, empty) is unknown.
TransportState transportStateFromText(std::string_view text);

// The renderer's own word for a state ("PLAYING", "PAUSED_PLAYBACK", ...); "-" for unknown.
std::string_view transportStateText(TransportState state);

}  // namespace mivuno::cast
