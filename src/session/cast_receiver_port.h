// The device port of a Cast receiver: the push (launch or join the Default Media Receiver, LOAD), the polls
// (RECEIVER_STATUS and MEDIA_STATUS) and the commands over one CASTV2 control connection, made at the first
// call and made again after one that lost it.
#pragma once

#include "castv2/castv2_client.h"
#include "discovery/cast_device.h"
#include "platform/stop_signal.h"
#include "session/device_port.h"

#include <memory>

namespace mivuno::session {

std::unique_ptr<DevicePort> makeCastReceiverPort(const discovery::CastDeviceFields& device,
                                                 platform::StopSignal* stop = nullptr,
                                                 castv2::CastClientOptions options = {});

// The session's state for a receiver's playerState: PLAYING, PAUSED, BUFFERING (transitioning), IDLE
// (stopped; with no media, noMedia).
cast::TransportState transportStateOfCast(const std::optional<castv2::CastMediaStatus>& media);

}  // namespace mivuno::session
