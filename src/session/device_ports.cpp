#include "session/device_ports.h"

#include "cast/device_habits.h"
#include "fling/fling_push.h"
#include "platform/text.h"
#include "session/cast_receiver_port.h"
#include "upnp/seek_modes.h"
#include "upnp/upnp_push.h"

#include <algorithm>

namespace mivuno::session {
namespace {

PushCall pushCallOf(const cast::PushResult& push) {
    return {push, push.connected, push.failure};
}

class UpnpPort : public DevicePort {
  public:
    UpnpPort(std::shared_ptr<const discovery::CastDevice> record, platform::StopSignal* stop,
             upnp::ControlOptions control)
        : record_(std::move(record)), stop_(stop), control_(record_->snapshot(), control, stop) {}

    PortAbilities abilities() const override { return {true, control_.hasRenderingControl()}; }

    PushCall push(const cast::MediaOffer& offer) override {
        return pushCallOf(upnp::pushToRenderer(*record_, offer, {}, stop_));
    }

    DeviceStatus poll(bool withExtras) override {
        DeviceStatus out;
        const auto transport = control_.transportInfo();
        out.result = resultOf(transport);
        // The action is named before the result is checked, so an early return already tells which
        // call failed. It is cleared only after both required calls have succeeded.
        out.action = "GetTransportInfo";
        if (!out.result.ok()) return out;
        out.state = transport.value.state;
        const auto position = control_.positionInfo();
        out.result = resultOf(position);
        out.action = "GetPositionInfo";
        if (!out.result.ok()) return out;
        out.action.clear();
        out.position = position.value.position;
        out.duration = position.value.duration;
        out.uri = position.value.trackUri;
        // The media's URI stands in for a track that names none, its duration for a track without one; a
        // device that faults on GetMediaInfo still plays.
        if (out.uri.empty() || (withExtras && !out.duration)) {
            if (const auto media = control_.mediaInfo(); media.ok()) {
                // NOT_IMPLEMENTED is what UPnP devices answer for a value they do not support.
                // Leaving the URI empty keeps that word from passing as the media's address.
                if (out.uri.empty() && media.value.currentUri != "NOT_IMPLEMENTED")
                    out.uri = media.value.currentUri;
                // Taken whenever the answer is at hand, so a poll without extras that asked only
                // for the URI can gain a duration too.
                if (!out.duration) out.duration = media.value.duration;
            } else {
                out.sideCalls.push_back({"GetMediaInfo", resultOf(media)});
            }
        }
        // Volume and mute are asked for separately, so one can fail and the other still be
        // reported. A device that answers 130 is shown as 100.
        if (withExtras && control_.hasRenderingControl()) {
            if (const auto volume = control_.volume(); volume.ok())
                out.volume = std::clamp(volume.value, 0, 100);
            else
                out.sideCalls.push_back({"GetVolume", resultOf(volume)});
            if (const auto mute = control_.mute(); mute.ok())
                out.mute = mute.value;
            else
                out.sideCalls.push_back({"GetMute", resultOf(mute)});
        }
        return out;
    }

    cast::CallResult play() override { return resultOf(control_.play()); }
    cast::CallResult pause() override { return resultOf(control_.pause()); }
    cast::CallResult stop() override { return resultOf(control_.stop()); }
    // A seek refused in its unit goes again in each other unit the renderer's AVTransport allows (the device
    // habits' order, its SCPD read once per device); the unit taken is kept for the next seek.
    cast::CallResult seek(std::chrono::milliseconds position) override {
        upnp::ControlResult<upnp::NoValue> result = control_.seek(position, unit_);
        if (result.outcome != cast::CallOutcome::refused || !cast::seeksInOtherUnit(result.fault.code))
            return resultOf(result);
        const std::vector<std::string> allowed = seekModes().modesOf(record_->snapshot(), {}, stop_);
        for (std::string_view unit : cast::otherSeekUnits(unit_, allowed)) {
            result = control_.seek(position, unit);
            if (result.ok()) unit_ = unit;
            if (result.outcome != cast::CallOutcome::refused || !cast::seeksInOtherUnit(result.fault.code))
                break;
        }
        return resultOf(result);
    }
    VolumeRead volume() override {
        const auto volume = control_.volume();
        return {resultOf(volume), std::clamp(volume.value, 0, 100)};
    }
    cast::CallResult setVolume(int volume) override { return resultOf(control_.setVolume(volume)); }
    cast::CallResult setMute(bool mute) override { return resultOf(control_.setMute(mute)); }

  private:
    // The seek units of the renderers sought in so far, for the program's run.
    static upnp::SeekModeStore& seekModes() {
        static upnp::SeekModeStore store;
        return store;
    }

    std::shared_ptr<const discovery::CastDevice> record_;
    platform::StopSignal* stop_;
    upnp::RendererControl control_;
    std::string_view unit_ = cast::kSeekUnits[0];  // the seek's unit while the renderer takes it
};

// A Fling receiver answers nothing: the push is all it takes.
class FlingPort : public DevicePort {
  public:
    FlingPort(std::shared_ptr<const discovery::CastDevice> record, platform::StopSignal* stop)
        : record_(std::move(record)), stop_(stop) {}

    PortAbilities abilities() const override { return {false, false}; }
    PushCall push(const cast::MediaOffer& offer) override {
        // The receiver takes the address in the ANSI code page, as the window holds it.
        return pushCallOf(fling::pushToReceiver(*record_, platform::utf8ToAnsi(offer.address), {}, stop_));
    }
    DeviceStatus poll(bool) override {
        DeviceStatus out;
        out.result = none();
        return out;
    }
    cast::CallResult play() override { return none(); }
    cast::CallResult pause() override { return none(); }
    cast::CallResult stop() override { return none(); }
    cast::CallResult seek(std::chrono::milliseconds) override { return none(); }
    VolumeRead volume() override { return {none(), 0}; }
    cast::CallResult setVolume(int) override { return none(); }
    cast::CallResult setMute(bool) override { return none(); }

  private:
    static cast::CallResult none() {
        return {cast::CallOutcome::failed, 0, "a Fling receiver takes no control calls"};
    }
    std::shared_ptr<const discovery::CastDevice> record_;
    platform::StopSignal* stop_;
};

}  // namespace

std::unique_ptr<DevicePort> makeDevicePort(std::shared_ptr<const discovery::CastDevice> record,
                                           platform::StopSignal* stop, upnp::ControlOptions control) {
    if (!record) return nullptr;
    switch (record->snapshot().kind) {
        case discovery::kUpnpRenderer:
            return std::make_unique<UpnpPort>(std::move(record), stop, control);
        case discovery::kFlingReceiver:
            return std::make_unique<FlingPort>(std::move(record), stop);
        case discovery::kCastReceiver:
            return makeCastReceiverPort(record->snapshot(), stop);
        default:
            return nullptr;
    }
}

PortMaker devicePortMaker(std::shared_ptr<const discovery::CastDevice> record) {
    return [record = std::move(record)](platform::StopSignal* stop) { return makeDevicePort(record, stop); };
}

}  // namespace mivuno::session
