// The device ports of the kinds the program pushes to: a UPnP renderer over the cast library's control calls,
// a Fling receiver that takes the push and nothing else, a Cast receiver over its CASTV2 connection
// (cast_receiver_port.h).
#pragma once

#include "cast/renderer_control.h"
#include "discovery/cast_device.h"
#include "platform/message_sink.h"
#include "platform/stop_signal.h"
#include "session/device_port.h"

#include <memory>

namespace mivuno::session {

// The port of the device in record, by its kind (a UPnP renderer, a Fling receiver or a Cast receiver); null
// for another kind.
// messages shows what the cast library shows itself (a socket that could not be made, a request that could
// not be sent); stop, when given, ends a call in flight at once. Both must outlive the port.
std::unique_ptr<DevicePort> makeDevicePort(std::shared_ptr<const discovery::CastDevice> record,
                                           platform::MessageSink& messages,
                                           platform::StopSignal* stop = nullptr,
                                           cast::ControlOptions control = {});

// The session's result of one of the cast library's control calls.
template <typename T>
CallResult resultOf(const cast::CallResult<T>& call) {
    switch (call.status) {
        case cast::CallStatus::done:
            return CallResult::done();
        case cast::CallStatus::fault:
            return {CallOutcome::refused, call.fault.code, cast::faultText(call.fault)};
        case cast::CallStatus::noAnswer:
            return {CallOutcome::noAnswer, 0, call.detail};
        case cast::CallStatus::failed:
            break;
    }
    return {CallOutcome::failed, 0, call.detail};
}

}  // namespace mivuno::session
