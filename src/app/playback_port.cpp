/*
 * Adapts the cast library's control calls for one renderer to the port interface the strip drives.
 * Library results pass through one translation into answered, fault or noAnswer, so callers see no
 * cast types. A poll gathers several device calls into one status, while the push confirmation
 * runs on its own path, timed from the moment the port was made.
 */
#include "app/playback_port.h"

#include "cast/push_confirm.h"
#include "cast/renderer_control.h"

#include <algorithm>
#include <string_view>

namespace mivuno::app {

// The match is exact and case-sensitive: "Playing" or "PLAYING " gives unknown.
TransportState transportStateFromText(std::string_view text) {
    if (text == "PLAYING") return TransportState::playing;
    if (text == "PAUSED_PLAYBACK") return TransportState::paused;
    if (text == "STOPPED") return TransportState::stopped;
    if (text == "TRANSITIONING") return TransportState::transitioning;
    if (text == "NO_MEDIA_PRESENT") return TransportState::noMedia;
    return TransportState::unknown;
}

namespace {

// Drops the call's value and keeps only how it ended, so one template serves calls of different
// value types. Any status other than done or fault becomes noAnswer with an empty text.
template <typename T>
CallResult judged(const cast::CallResult<T>& result) {
    switch (result.status) {
        case cast::CallStatus::done:
            return {Answer::answered, {}};
        case cast::CallStatus::fault:
            return {Answer::fault, cast::faultText(result.fault)};
        default:
            return {Answer::noAnswer, {}};
    }
}

// The port over one renderer's control calls. Used by the strip's worker only, one call at a time, as
// RendererControl requires; each call has its own 3 s deadline.
class LibraryPlaybackPort : public PlaybackPort {
  public:
    LibraryPlaybackPort(const discovery::CastDeviceFields& device, std::chrono::milliseconds confirmLimit)
        : device_(device), control_(device), pushedAt_(std::chrono::steady_clock::now()) {
        confirm_.limit = confirmLimit;
    }

    // Check result before the other fields: if the transport call succeeds and the position call
    // fails, the status returns with state already set but result not answered.
    PlaybackStatus poll() override {
        PlaybackStatus out;
        const auto transport = control_.transportInfo();
        out.result = judged(transport);
        if (out.result.answer != Answer::answered) return out;
        out.state = transportStateFromText(transport.value.state);
        const auto position = control_.positionInfo();
        out.result = judged(position);
        if (out.result.answer != Answer::answered) return out;
        out.position = position.value.position;
        out.duration = position.value.duration;
        // From here result stays answered whatever the volume and mute calls return. A reported
        // volume outside the range is pulled in, so 130 becomes 100 and -5 becomes 0.
        if (control_.hasRenderingControl()) {
            // A device that faults on these still plays: they stay unknown.
            if (const auto volume = control_.volume(); volume.ok())
                out.volume = std::clamp(volume.value, 0, 100);
            if (const auto mute = control_.mute(); mute.ok()) out.mute = mute.value;
        }
        return out;
    }
    CallResult play() override { return judged(control_.play()); }
    CallResult pause() override { return judged(control_.pause()); }
    CallResult stop() override { return judged(control_.stop()); }
    CallResult seek(std::chrono::seconds position) override {
        return judged(control_.seek(std::chrono::duration_cast<std::chrono::milliseconds>(position)));
    }
    CallResult setVolume(int volume) override { return judged(control_.setVolume(volume)); }
    CallResult setMute(bool mute) override { return judged(control_.setMute(mute)); }
    PushOutcome confirmPush() override {
        // The port is made right after the renderer took Play, so its birth stands for that moment.
        const cast::ConfirmOutcome outcome = cast::confirmPlay(device_, confirm_, nullptr, pushedAt_);
        switch (outcome.verdict) {
            case cast::PlayVerdict::playing:
                return PushOutcome::playing;
            case cast::PlayVerdict::refused:
                return PushOutcome::refused;
            case cast::PlayVerdict::noAnswer:
                return PushOutcome::noAnswer;
            // Any other verdict counts as unconfirmed, neither a success nor a refusal.
            default:
                return PushOutcome::unconfirmed;
        }
    }

  private:
    discovery::CastDeviceFields device_;
    cast::RendererControl control_;
    // Set once, at construction, and never renewed: a port kept for a second push would count its
    // confirmation time from the first.
    std::chrono::steady_clock::time_point pushedAt_;
    cast::ConfirmOptions confirm_;
};

}  // namespace

std::shared_ptr<PlaybackPort> libraryPlaybackPort(const discovery::CastDeviceFields& device,
                                                  std::chrono::milliseconds confirmLimit) {
    return std::make_shared<LibraryPlaybackPort>(device, confirmLimit);
}

}  // namespace mivuno::app
