// The device ports of the kinds the program pushes to: a UPnP renderer over the cast library's control calls,
// a Fling receiver that takes the push and nothing else, a Cast receiver over its CASTV2 connection
// (cast_receiver_port.h).
#pragma once

#include "discovery/cast_device.h"
#include "platform/stop_signal.h"
#include "session/device_port.h"
#include "session/session.h"
#include "upnp/renderer_control.h"

#include <memory>

namespace mivuno::session {

// The port of the device in record, by its kind (a UPnP renderer, a Fling receiver or a Cast receiver); null
// for another kind. stop, when given, ends a call in flight at once; it must outlive the port.
std::unique_ptr<DevicePort> makeDevicePort(std::shared_ptr<const discovery::CastDevice> record,
                                           platform::StopSignal* stop = nullptr,
                                           upnp::ControlOptions control = {});

// makeDevicePort as a session's port maker: the port of the device in record, ended by the session's stop.
PortMaker devicePortMaker(std::shared_ptr<const discovery::CastDevice> record);

// The session's result of one of the cast library's control calls: the call result it carries.
template <typename T>
cast::CallResult resultOf(const upnp::ControlResult<T>& call) {
    return static_cast<const cast::CallResult&>(call);
}

}  // namespace mivuno::session
