// A pushed device as the session drives it, whatever its kind: the push, the poll of its playback and the
// user's commands. Every call blocks until the device answers or its deadline passes (or the session's stop),
// so only the session's worker makes them, one at a time. The UPnP renderer's port goes over the UPnP control
// calls (device_ports.h); a Fling receiver's takes the push and nothing else; the tests put a scripted port
// in their place.
#pragma once

#include "cast/call_result.h"
#include "cast/push_result.h"
#include "cast/transport_state.h"
#include "upnp/didl_lite.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::session {

// One poll of the device's playback.
struct DeviceStatus {
    // done when the transport state and the position were read; the rest may still be unknown.
    cast::CallResult result;
    std::string action;  // the call that did not end done, when result is not done ("GetTransportInfo")
    cast::TransportState state = cast::TransportState::unknown;
    std::optional<std::chrono::milliseconds> position;  // unknown: nullopt, never zero
    // TrackDuration, else the media's duration when the track's is unknown.
    std::optional<std::chrono::milliseconds> duration;
    // The media the device holds: its track's URI, else its media's (empty when it names neither).
    std::string uri;
    std::optional<int> volume;  // 0..100; nullopt without RenderingControl or when it faulted
    std::optional<bool> mute;
    // The side calls (GetMediaInfo, GetVolume, GetMute) that did not end done: what was left unknown, and
    // why.
    struct SideCall {
        std::string action;
        cast::CallResult result;
    };
    std::vector<SideCall> sideCalls;
};

// How a push ended at the device.
struct PushCall {
    cast::CallResult result;
    bool connected = true;  // false: the first connection could not be made (nothing was sent)
    cast::PushFailure failure = cast::PushFailure::none;  // a failure the edges tell in words of their own
};

struct VolumeRead {
    cast::CallResult result;
    int volume = 0;  // 0..100 when done
};

// What a port can do beyond the push.
struct PortAbilities {
    bool polls = true;             // the device reports its playback and takes the commands
    bool renderingControl = true;  // it has volume and mute
};

class DevicePort {
  public:
    virtual ~DevicePort() = default;

    virtual PortAbilities abilities() const = 0;
    // Sends the offer and makes the device play it. done: the device took Play (whether it plays is the
    // confirmation's question).
    virtual PushCall push(const cast::MediaOffer& offer) = 0;
    // withExtras: also the volume and mute, and the media's duration where the track has none (the
    // confirmation's polls leave them out). The media's URI is asked for where the track names none.
    virtual DeviceStatus poll(bool withExtras) = 0;
    virtual cast::CallResult play() = 0;
    virtual cast::CallResult pause() = 0;
    virtual cast::CallResult stop() = 0;
    virtual cast::CallResult seek(std::chrono::milliseconds position) = 0;
    virtual VolumeRead volume() = 0;
    virtual cast::CallResult setVolume(int volume) = 0;  // 0..100
    virtual cast::CallResult setMute(bool mute) = 0;
};

}  // namespace mivuno::session
