// The push to a Fling receiver: the whisperlink header and the setMediaSource call on one connection, then a
// half-close. Nothing is read from the receiver.
#pragma once

#include "cast/device_connection.h"
#include "discovery/cast_device.h"

#include <string_view>

namespace mivuno::cast {

// Makes the receiver at the device's ip and port play address (ANSI text, any length). Result 0 when the
// connection was made, both writes went out and the half-close succeeded; 1 otherwise, without a message. 0
// says nothing of whether the receiver took the call. The connect is bounded by 3 s and each write by 5 s,
// so a receiver that accepts and never reads cannot hold the caller.
int castToFlingReceiver(const discovery::CastDevice& device, std::string_view address,
                        const CastTimeouts& timeouts = {});

}  // namespace mivuno::cast
