// Control calls to one UPnP renderer over the HTTP exchange: every AVTransport and RenderingControl action we
// send, each within its own deadline, its reply judged into a plain result (done, a fault with its UPnP code,
// failed, no answer). One connection is kept and reused across calls while the renderer allows it.
#pragma once

#include "cast/call_result.h"
#include "discovery/cast_device.h"
#include "http/exchange.h"
#include "platform/stop_signal.h"
#include "upnp/avtransport_control.h"
#include "upnp/rendering_control.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::upnp {

using cast::CallResult;
using cast::MediaOffer;

// The one call result (outcome, fault code, text) with what the call read and how its exchange ended.
// refused: code and text are the fault's ("714 Illegal MIME-type"); failed / noAnswer: text says what
// happened
// ("HTTP 500 without a SOAP fault", "no answer within 3 s", "could not connect", "stopped", ...).
template <typename T>
struct ControlResult : CallResult {
    T value{};
    SoapFault fault;                               // when refused
    http::Ending ending = http::Ending::complete;  // how the exchange ended
    int httpStatus = 0;                            // the reply's status code, 0 when none was read
};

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

    ControlResult<NoValue> setUri(const MediaOffer& offer, ProtocolInfoType choice);
    ControlResult<NoValue> play();
    ControlResult<NoValue> pause();
    ControlResult<NoValue> stop();
    ControlResult<NoValue> seek(std::chrono::milliseconds position, std::string_view unit = "REL_TIME");
    ControlResult<TransportInfo> transportInfo();
    ControlResult<PositionInfo> positionInfo();
    ControlResult<MediaInfo> mediaInfo();
    // RenderingControl: failed with "no RenderingControl service" when the record names none.
    ControlResult<int> volume();
    ControlResult<NoValue> setVolume(int volume);  // 0..100; else failed without sending
    ControlResult<bool> mute();
    ControlResult<NoValue> setMute(bool mute);

  private:
    ControlTarget avTransport() const { return {avtPath_, hostPort_, avtType_}; }
    ControlTarget renderingControl() const { return {renderingPath_, hostPort_, renderingType_}; }
    // Sends the request and judges the reply with parse (body -> ControlReply<T>). valueless: an action
    // without out-arguments, for which any 2xx that is not a fault counts as done.
    template <typename T, typename Parse>
    ControlResult<T> call(const std::optional<std::string>& request, Parse parse, bool valueless);

    std::string hostPort_;
    std::string avtPath_;
    std::string avtType_;
    std::string renderingPath_;
    std::string renderingType_;
    ControlOptions options_;
    http::Connection connection_;
    bool connectTimedOut_ = false;
};

}  // namespace mivuno::upnp
