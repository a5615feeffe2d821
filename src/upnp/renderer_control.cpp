#include "upnp/renderer_control.h"

#include <algorithm>
#include <type_traits>

namespace mivuno::upnp {

using cast::CallOutcome;
using cast::MediaOffer;
namespace {

std::string seconds(int ms) {
    const int whole = ms / 1000;
    const int tenths = (ms % 1000) / 100;
    return tenths == 0 ? std::to_string(whole) + " s"
                       : std::to_string(whole) + "." + std::to_string(tenths) + " s";
}

auto actionParser(std::string_view action) {
    return [action](std::string_view body) { return parseActionReply(body, action); };
}

}  // namespace

RendererControl::RendererControl(const discovery::CastDeviceFields& device, ControlOptions options,
                                 platform::StopSignal* stop)
    : hostPort_(discovery::fieldText(device.hostPort)),
      avtPath_(discovery::fieldText(device.controlPath)),
      avtType_(discovery::fieldText(device.avTransportType)),
      renderingPath_(discovery::fieldText(device.renderingControlPath)),
      renderingType_(discovery::fieldText(device.renderingControlType)),
      options_(options),
      connection_(std::string(discovery::fieldText(device.ip)), device.tcpPort(), stop) {}

http::ConnectStatus RendererControl::connect() {
    const http::ConnectStatus status = connection_.connect(options_.connectMs);
    connectTimedOut_ = status == http::ConnectStatus::timedOut;
    return status;
}

template <typename T, typename Parse>
ControlResult<T> RendererControl::call(const std::optional<std::string>& request, Parse parse,
                                       bool valueless) {
    ControlResult<T> out;
    connectTimedOut_ = false;
    if (!request) {
        out.ending = http::Ending::sendFailed;
        out.text = "the device's control address or service type cannot be sent";
        return out;
    }
    const http::Outcome outcome =
        connection_.exchange(*request, http::ExchangeOptions{options_.connectMs, options_.deadlineMs, {}});
    out.ending = outcome.ending;
    out.httpStatus = outcome.reply.status;
    switch (outcome.ending) {
        case http::Ending::complete:
            break;
        case http::Ending::connectFailed: {
            const int limit = std::min(options_.connectMs, options_.deadlineMs);
            connectTimedOut_ = outcome.connect == http::ConnectStatus::timedOut;
            out.outcome = connectTimedOut_ ? CallOutcome::noAnswer : CallOutcome::failed;
            out.text = connectTimedOut_ ? "no connection within " + seconds(limit) : "could not connect";
            return out;
        }
        case http::Ending::timedOut:
            out.outcome = CallOutcome::noAnswer;
            out.text = "no answer within " + seconds(options_.deadlineMs);
            return out;
        case http::Ending::stopped:
            out.outcome = CallOutcome::noAnswer;
            out.text = "stopped";
            return out;
        default:
            out.text = http::endingName(outcome.ending);
            return out;
    }
    const auto reply = parse(std::string_view(outcome.reply.body));
    if (reply.kind == SoapReplyKind::fault) {
        out.outcome = CallOutcome::refused;
        out.fault = reply.fault;
        out.code = reply.fault.code;
        out.text = faultText(reply.fault);
        return out;
    }
    const bool success = outcome.reply.status >= 200 && outcome.reply.status < 300;
    if (!success) {
        out.text = "HTTP " + std::to_string(outcome.reply.status) + " without a SOAP fault";
        return out;
    }
    if (reply.kind == SoapReplyKind::response) {
        out.outcome = CallOutcome::done;
        if constexpr (!std::is_same_v<T, NoValue>) out.value = reply.value;
        return out;
    }
    // A 2xx whose body is not the action's response: for an action without out-arguments the status says
    // enough (renderers answer with all kinds of bodies); a value that cannot be read is a failure.
    if (valueless) {
        out.outcome = CallOutcome::done;
        return out;
    }
    out.text = "a reply without the values asked for";
    return out;
}

ControlResult<NoValue> RendererControl::setUri(const MediaOffer& offer, ProtocolInfoType choice) {
    return call<NoValue>(setAvTransportUriRequest(avTransport(), offer, choice),
                         actionParser("SetAVTransportURI"), true);
}

ControlResult<NoValue> RendererControl::play() {
    return call<NoValue>(playRequest(avTransport()), actionParser("Play"), true);
}

ControlResult<NoValue> RendererControl::pause() {
    return call<NoValue>(pauseRequest(avTransport()), actionParser("Pause"), true);
}

ControlResult<NoValue> RendererControl::stop() {
    return call<NoValue>(stopRequest(avTransport()), actionParser("Stop"), true);
}

ControlResult<NoValue> RendererControl::seek(std::chrono::milliseconds position, std::string_view unit) {
    return call<NoValue>(seekRequest(avTransport(), position, unit), actionParser("Seek"), true);
}

ControlResult<TransportInfo> RendererControl::transportInfo() {
    return call<TransportInfo>(getTransportInfoRequest(avTransport()), parseTransportInfoReply, false);
}

ControlResult<PositionInfo> RendererControl::positionInfo() {
    return call<PositionInfo>(getPositionInfoRequest(avTransport()), parsePositionInfoReply, false);
}

ControlResult<MediaInfo> RendererControl::mediaInfo() {
    return call<MediaInfo>(getMediaInfoRequest(avTransport()), parseMediaInfoReply, false);
}

namespace {
template <typename T>
ControlResult<T> noRenderingControl() {
    ControlResult<T> out;
    out.text = "the device names no RenderingControl service";
    return out;
}
}  // namespace

ControlResult<int> RendererControl::volume() {
    if (!hasRenderingControl()) return noRenderingControl<int>();
    return call<int>(getVolumeRequest(renderingControl()), parseVolumeReply, false);
}

ControlResult<NoValue> RendererControl::setVolume(int volume) {
    if (!hasRenderingControl()) return noRenderingControl<NoValue>();
    if (volume < 0 || volume > kVolumeMax) {
        ControlResult<NoValue> out;
        out.text = "the volume must be 0 to 100";
        return out;
    }
    return call<NoValue>(setVolumeRequest(renderingControl(), volume), actionParser("SetVolume"), true);
}

ControlResult<bool> RendererControl::mute() {
    if (!hasRenderingControl()) return noRenderingControl<bool>();
    return call<bool>(getMuteRequest(renderingControl()), parseMuteReply, false);
}

ControlResult<NoValue> RendererControl::setMute(bool mute) {
    if (!hasRenderingControl()) return noRenderingControl<NoValue>();
    return call<NoValue>(setMuteRequest(renderingControl(), mute), actionParser("SetMute"), true);
}

}  // namespace mivuno::upnp
