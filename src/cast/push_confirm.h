// The confirmation of a push: after the renderer took Play, its GetTransportInfo and GetPositionInfo are
// polled every 500 ms (one poll in flight at a time) for up to 15 s and fed to PlayConfirmation, which says
// whether the address plays, was refused, or could not be confirmed. Runs on the caller's thread (the CLI's
// main thread, a worker of the window) and ends at once on a stop.
#pragma once

#include "cast/play_confirmation.h"
#include "cast/renderer_control.h"
#include "discovery/cast_device.h"
#include "platform/stop_signal.h"

#include <chrono>
#include <functional>

namespace mivuno::cast {

struct ConfirmOptions {
    std::chrono::milliseconds limit = PlayConfirmation::kDefaultLimit;  // counted from the accepted Play
    std::chrono::milliseconds interval{500};                            // from one poll's start to the next
    ControlOptions control;                                             // each call of a poll: 3 s
};

struct ConfirmOutcome {
    // playing, refused, unconfirmed or noAnswer; keepPolling only when a stop ended the wait first.
    PlayVerdict verdict = PlayVerdict::keepPolling;
    SoapFault fault;                       // refused by a fault: which
    PlayPoll last;                         // the last poll (state, position, duration)
    std::chrono::milliseconds elapsed{0};  // from the accepted Play to the verdict
    int polls = 0;
};

// Called after each poll with the poll and the verdict it gave (on the polling thread).
using ConfirmProgress = std::function<void(const PlayPoll&, PlayVerdict)>;

// Polls the renderer of the record's fields (a snapshot: ip, port, hostPort, AVTransport path and type)
// until PlayConfirmation gives its verdict or stop is requested. playAccepted is when the renderer took Play.
// The verdict waits for the poll in flight, so it may come up to that poll's deadlines after the limit.
ConfirmOutcome confirmPlay(const discovery::CastDeviceFields& device, const ConfirmOptions& options,
                           platform::StopSignal* stop, std::chrono::steady_clock::time_point playAccepted,
                           const ConfirmProgress& progress = {});

// One poll (GetTransportInfo, then GetPositionInfo) as PlayConfirmation takes it; sincePlay is left 0.
PlayPoll pollPlayback(RendererControl& control);

}  // namespace mivuno::cast
