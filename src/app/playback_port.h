// The port the window's transport strip drives: the playback of one UPnP renderer that was pushed to (its
// state, position, volume and mute, and the calls that change them), and the confirmation that the pushed
// address plays. Every call blocks until the device answers or its deadline passes, so the strip makes them
// only on its own worker, one at a time, never on the GUI thread. The window uses the cast library
// (libraryPlaybackPort); the tests put a scripted port in its place.
#pragma once

#include "cast/play_confirmation.h"
#include "discovery/cast_device.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace mivuno::app {

enum class TransportState { unknown, playing, paused, stopped, transitioning, noMedia };

// CurrentTransportState as renderers send it: PLAYING, PAUSED_PLAYBACK, STOPPED, TRANSITIONING,
// NO_MEDIA_PRESENT; any other text (PAUSED_RECORDING, a vendor's own, empty) is unknown.
TransportState transportStateFromText(std::string_view text);

// How a call to the device ended.
enum class Answer {
    answered,  // the device answered with a response
    fault,     // the device answered with a SOAP fault (faultText says which)
    noAnswer,  // no connection, a time-out, a closed connection, an HTTP error without a fault, a bad reply
};

struct CallResult {
    Answer answer = Answer::noAnswer;
    std::string faultText;  // UTF-8, "701 Transition not available" (cast::faultText) when answer is fault
};

struct PlaybackStatus {
    // answered when the transport state and the position were read; the volume and mute may still be
    // unknown (a device without RenderingControl, or one that faults on them).
    CallResult result;
    TransportState state = TransportState::unknown;
    std::optional<std::chrono::milliseconds> position;  // unknown: nullopt, never zero
    std::optional<std::chrono::milliseconds> duration;
    std::optional<int> volume;  // 0..100
    std::optional<bool> mute;
};

enum class PushOutcome {
    playing,      // the device plays the address (an advancing position, or a known duration)
    refused,      // a fault, or the device stopped without playing
    unconfirmed,  // the time ran out before either showed
    noAnswer,     // the time ran out and the device never answered
};

class PlaybackPort {
  public:
    virtual ~PlaybackPort() = default;

    // GetTransportInfo, GetPositionInfo, then GetVolume and GetMute when the device has RenderingControl.
    virtual PlaybackStatus poll() = 0;
    virtual CallResult play() = 0;
    virtual CallResult pause() = 0;
    virtual CallResult stop() = 0;
    virtual CallResult seek(std::chrono::seconds position) = 0;
    virtual CallResult setVolume(int volume) = 0;  // 0..100
    virtual CallResult setMute(bool mute) = 0;
    // Right after a push whose Play was accepted: polls the device until it shows that it plays, that it
    // refused, or the confirmation's time is up.
    virtual PushOutcome confirmPush() = 0;
};

// Makes the port for a renderer just pushed to (on the push worker; it must not block).
using PlaybackPortMaker = std::function<std::shared_ptr<PlaybackPort>(const discovery::CastDeviceFields&)>;

// The port over the cast library's control calls for this renderer. Its confirmPush waits up to
// confirmLimit from the port's making for proof that the device plays.
std::shared_ptr<PlaybackPort> libraryPlaybackPort(
    const discovery::CastDeviceFields& device,
    std::chrono::milliseconds confirmLimit = cast::PlayConfirmation::kDefaultLimit);

}  // namespace mivuno::app
