// Control calls to one UPnP renderer over the HTTP exchange: every AVTransport and RenderingControl action we
// send, each within its own deadline, its reply judged into a plain result (done, a fault with its UPnP code,
// failed, no answer). One connection is kept and reused across calls while the renderer allows it.
#pragma once

#include "cast/avtransport_control.h"
#include "cast/rendering_control.h"
#include "discovery/cast_device.h"
#include "http/exchange.h"
#include "platform/stop_signal.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::cast {

enum class CallStatus {
    done,      // the renderer answered the action (a response, or for an action without out-arguments a 2xx)
    fault,     // it answered with a SOAP fault (any HTTP status)
    failed,    // an HTTP error without a fault, a closed connection, a reply that cannot be read, a refused
               // connect, or a request that could not be built from the device's texts
    noAnswer,  // the deadline passed (connecting or waiting), or the call was stopped
};

template <typename T>
struct CallResult {
    CallStatus status = CallStatus::failed;
    T value{};
    SoapFault fault;                               // when status is fault
    http::Ending ending = http::Ending::complete;  // how the exchange ended
    int httpStatus = 0;                            // the reply's status code, 0 when none was read
    std::string detail;                            // failed / noAnswer: what happened, for a message
    bool ok() const { return status == CallStatus::done; }
};

// The text a user reads for a result that is not done: "714 Illegal MIME-type" for a fault, else the detail
// ("HTTP 500 without a SOAP fault", "no answer within 3 s", ...).
template <typename T>
std::string callErrorText(const CallResult<T>& result) {
    return result.status == CallStatus::fault ? faultText(result.fault) : result.detail;
}

struct ControlOptions {
    int connectMs = 3000;   // each new connection
    int deadlineMs = 3000;  // each call: connecting, sending, the whole reply
};

// Used by one thread at a time. A stop (from another thread) ends the call in flight at once: noAnswer.
class RendererControl {
  public:
    // Takes ip, port, hostPort, the AVTransport control path and type and the RenderingControl path and type
    // from the record's fields (copies: the record may change meanwhile).
    explicit RendererControl(const discovery::CastDeviceFields& device, ControlOptions options = {},
                             platform::StopSignal* stop = nullptr);

    // Makes the first connection ahead of the calls (so a caller can tell a device it cannot reach before it
    // sends anything). A call without one connects by itself.
    http::ConnectStatus connect();
    // True when the last connect or call failed to connect because its time ran out (not refused).
    bool connectTimedOut() const { return connectTimedOut_; }

    bool hasRenderingControl() const { return !renderingPath_.empty(); }

    CallResult<NoValue> setUri(const MediaOffer& offer, ProtocolInfoType choice);
    CallResult<NoValue> play();
    CallResult<NoValue> pause();
    CallResult<NoValue> stop();
    CallResult<NoValue> seek(std::chrono::milliseconds position);
    CallResult<TransportInfo> transportInfo();
    CallResult<PositionInfo> positionInfo();
    CallResult<MediaInfo> mediaInfo();
    // RenderingControl: failed with "no RenderingControl service" when the record names none.
    CallResult<int> volume();
    CallResult<NoValue> setVolume(int volume);  // 0..100; else failed without sending
    CallResult<bool> mute();
    CallResult<NoValue> setMute(bool mute);

  private:
    ControlTarget avTransport() const { return {avtPath_, hostPort_, avtType_}; }
    ControlTarget renderingControl() const { return {renderingPath_, hostPort_, renderingType_}; }
    // Sends the request and judges the reply with parse (body -> ControlReply<T>). valueless: an action
    // without out-arguments, for which any 2xx that is not a fault counts as done.
    template <typename T, typename Parse>
    CallResult<T> call(const std::optional<std::string>& request, Parse parse, bool valueless);

    std::string hostPort_;
    std::string avtPath_;
    std::string avtType_;
    std::string renderingPath_;
    std::string renderingType_;
    ControlOptions options_;
    http::Connection connection_;
    bool connectTimedOut_ = false;
};

}  // namespace mivuno::cast
