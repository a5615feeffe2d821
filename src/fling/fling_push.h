// The push to a Fling receiver: the whisperlink header and the setMediaSource call on one connection, then a
// half-close. Nothing is read from the receiver.
#pragma once

#include "cast/device_connection.h"
#include "cast/push_result.h"
#include "discovery/cast_device.h"
#include "platform/stop_signal.h"

#include <string_view>

namespace mivuno::fling {

// Makes the receiver at the device's ip and port play address (ANSI text, any length), without a message.
// done when the connection was made, both writes went out and the half-close succeeded (the receiver sends
// no reply, so done says nothing of whether it took the call); noAnswer when the connection or a write ran
// out of time; failed otherwise (refused, closed, an address too long for the call), connected false when
// no connection was made. The connect is bounded by 3 s and each write by 5 s, so a receiver that accepts
// and never reads cannot hold the caller. A stop requested from another thread ends the connect or a write at
// once: noAnswer ("stopped").
cast::PushResult pushToReceiver(const discovery::CastDevice& device, std::string_view address,
                                const cast::CastTimeouts& timeouts = {},
                                platform::StopSignal* stop = nullptr);

}  // namespace mivuno::fling
