/*
 * Adapts one CASTV2 client to the session's DevicePort. Calls that reach the receiver first
 * connect if the client has no connection, and the push and the media commands then join the media
 * receiver before sending their request. A step runs only when the one before it succeeded, so the
 * result handed back is that of the first step that failed. The client is the port's only state:
 * polls and volume reads take their values from its playback() after a successful call.
 */
#include "session/cast_receiver_port.h"

#include <algorithm>
#include <cmath>

namespace mivuno::session {
namespace {

using castv2::CastCall;
using castv2::CastStatus;

// The failed case leaves the switch to share the last return, so a status outside the listed ones
// also ends as failed.
cast::CallResult resultOfCast(const CastCall& call) {
    switch (call.status) {
        case CastStatus::done:
            return cast::CallResult::done();
        case CastStatus::refused:
            return {cast::CallOutcome::refused, 0, call.detail};
        case CastStatus::noAnswer:
            return {cast::CallOutcome::noAnswer, 0, call.detail};
        case CastStatus::failed:
            break;
    }
    return {cast::CallOutcome::failed, 0, call.detail};
}

// Missing, negative and non-finite times become nullopt before the cast, because converting NaN or
// infinity to an integer is undefined. Fractions are cut, not rounded: 12.3456 s gives 12345 ms.
std::optional<std::chrono::milliseconds> millisecondsOf(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return std::nullopt;
    return std::chrono::milliseconds(static_cast<long long>(*seconds * 1000));
}

// A receiver's volume level (0..1) as the session's 0..100.
int levelOf(double level) {
    // Rounding keeps a level that was set equal to the one read back: 29 is sent as 0.29, and 0.29
    // * 100 falls just under 29 in a double, which truncation would turn into 28.
    return static_cast<int>(std::lround(std::clamp(level, 0.0, 1.0) * 100));
}

class CastReceiverPort : public DevicePort {
  public:
    CastReceiverPort(const discovery::CastDeviceFields& device, platform::StopSignal* stop,
                     castv2::CastClientOptions options)
        : client_(std::string(discovery::fieldText(device.ip)), device.tcpPort(), options, stop) {}

    PortAbilities abilities() const override { return {true, true}; }

    PushCall push(const cast::MediaOffer& offer) override {
        PushCall out;
        CastCall call = connect();
        // Taken before the join and the load, so a push that fails in either still reports that
        // the device was reached.
        out.connected = client_.connected();
        // Only the push passes true, which may launch the receiver; polls and commands pass false
        // and join one already running.
        if (call.ok()) call = client_.joinMediaReceiver(true);
        bool live = false;
        std::string type = castv2::castContentTypeOf(offer.address, live);
        // The offer's own type wins over the one derived from the address, unless its class is
        // other; live is not touched here.
        if (offer.type && offer.type->mediaClass != server::MediaClass::other)
            type = std::string(offer.type->mime);
        // The media server answers a web receiver's .srt as WebVTT, so every subtitle goes as a WebVTT track.
        const std::string subtitle = offer.subtitle ? offer.subtitle->address : std::string();
        if (call.ok()) call = client_.load({offer.address, type, live, offer.title, subtitle});
        out.result = resultOfCast(call);
        return out;
    }

    DeviceStatus poll(bool) override {
        DeviceStatus out;
        CastCall call = connect();
        // Without a joined media receiver each poll looks for a running one again.
        if (call.ok()) call = client_.playback().mediaReceiver ? client_.refresh() : join();
        out.result = resultOfCast(call);
        if (!out.result.ok()) {
            out.action = "GET_STATUS";
            return out;
        }
        const castv2::CastPlayback& p = client_.playback();
        out.state = transportStateOfCast(p.media);
        if (p.volumeLevel) out.volume = levelOf(*p.volumeLevel);
        out.mute = p.muted;
        // With no media the poll still succeeds, carrying the noMedia state, the volume and the
        // mute.
        if (!p.media) return out;
        out.position = millisecondsOf(p.media->currentTime);
        // A position of zero is reported as unknown, as is anything under one millisecond, already
        // cut to 0.
        if (out.position && out.position->count() == 0) out.position.reset();
        out.duration = millisecondsOf(p.media->duration);
        out.uri = p.media->contentId;
        // The media ended with an error: the receiver's refusal of it.
        if (p.media->playerState == "IDLE" && p.media->idleReason == "ERROR") {
            // Replaces a successful result while state stays stopped, so a caller that reads only
            // the state would take this for a normal end.
            out.result = {cast::CallOutcome::refused, 0, "the media ended with an error (IDLE, ERROR)"};
            out.action = "MEDIA_STATUS";
        }
        return out;
    }

    VolumeRead volume() override {
        CastCall call = client_.connected() ? client_.refresh() : client_.connect();
        // Turns a missing level into a failure, so the dereference in the last return has a value.
        if (call.ok() && !client_.playback().volumeLevel)
            call = {CastStatus::failed, "the receiver did not say its volume"};
        if (!call.ok()) return {resultOfCast(call), 0};
        return {cast::CallResult::done(), levelOf(*client_.playback().volumeLevel)};
    }

    cast::CallResult play() override {
        return media([this] { return client_.play(); });
    }
    cast::CallResult pause() override {
        return media([this] { return client_.pause(); });
    }
    cast::CallResult stop() override {
        return media([this] { return client_.stopMedia(); });
    }
    cast::CallResult seek(std::chrono::milliseconds position) override {
        return media([&] { return client_.seek(static_cast<double>(position.count()) / 1000.0); });
    }
    cast::CallResult setVolume(int volume) override {
        // Checked before connecting, so an out-of-range volume sends nothing.
        if (volume < 0 || volume > 100) return {cast::CallOutcome::failed, 0, "the volume is 0 to 100"};
        CastCall call = connect();
        if (call.ok()) call = client_.setVolume(volume / 100.0);
        return resultOfCast(call);
    }
    cast::CallResult setMute(bool mute) override {
        CastCall call = connect();
        if (call.ok()) call = client_.setMuted(mute);
        return resultOfCast(call);
    }

  private:
    CastCall connect() { return client_.connected() ? CastCall{CastStatus::done, {}} : client_.connect(); }

    // Joins the media receiver when it runs; none running is no media, not a failure.
    CastCall join() {
        CastCall call = client_.joinMediaReceiver(false);
        // Only failed on a live connection is read as nothing running; a refusal, no answer or a
        // lost connection is passed on.
        if (call.status == CastStatus::failed && client_.connected()) return {CastStatus::done, {}};
        return call;
    }

    // Unlike the poll's join(), this keeps the failure when no media receiver runs, so a pause
    // with nothing to act on is not reported as done.
    template <typename Call>
    cast::CallResult media(Call call) {
        CastCall done = connect();
        if (done.ok() && !client_.playback().mediaReceiver) done = client_.joinMediaReceiver(false);
        if (done.ok()) done = call();
        return resultOfCast(done);
    }

    castv2::CastReceiverClient client_;
};

}  // namespace

// Matches the exact upper-case words; any other playerState gives unknown.
cast::TransportState transportStateOfCast(const std::optional<castv2::CastMediaStatus>& media) {
    if (!media) return cast::TransportState::noMedia;
    if (media->playerState == "PLAYING") return cast::TransportState::playing;
    if (media->playerState == "PAUSED") return cast::TransportState::paused;
    if (media->playerState == "BUFFERING") return cast::TransportState::transitioning;
    if (media->playerState == "IDLE") return cast::TransportState::stopped;
    return cast::TransportState::unknown;
}

std::unique_ptr<DevicePort> makeCastReceiverPort(const discovery::CastDeviceFields& device,
                                                 platform::StopSignal* stop,
                                                 castv2::CastClientOptions options) {
    return std::make_unique<CastReceiverPort>(device, stop, options);
}

}  // namespace mivuno::session
