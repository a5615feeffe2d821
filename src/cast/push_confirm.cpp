/*
 * Polls a renderer after Play until PlayConfirmation settles or a stop is requested. confirmPlay
 * owns the loop and the clock: it waits, has pollPlayback make the two calls, stamps the poll with
 * the time since Play, feeds it, and only then reports progress. One RendererControl serves all
 * polls of a run.
 */
#include "cast/push_confirm.h"

#include <algorithm>
#include <thread>

namespace mivuno::cast {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The wait between polls looks at the stop this often.
constexpr milliseconds kStopCheck{20};

// Waits until `until`, or less when stop is requested; false when it was.
bool waitUntil(Clock::time_point until, platform::StopSignal* stop) {
    while (Clock::now() < until) {
        if (stop && stop->requested()) return false;
        // The shorter of the two waits is taken so that the last sleep does not overshoot the due
        // time.
        std::this_thread::sleep_for(std::min<Clock::duration>(kStopCheck, until - Clock::now()));
    }
    return !(stop && stop->requested());
}

template <typename T>
bool faulted(const CallResult<T>& call, PlayPoll& poll) {
    if (call.status != CallStatus::fault) return false;
    poll.kind = PlayPoll::Kind::fault;
    poll.fault = call.fault;
    return true;
}

}  // namespace

PlayPoll pollPlayback(RendererControl& control) {
    PlayPoll poll;
    const CallResult<TransportInfo> transport = control.transportInfo();
    // A fault is looked for before ok(), as it refuses the push; other failures leave the default
    // kind, noAnswer.
    if (faulted(transport, poll) || !transport.ok()) return poll;
    const CallResult<PositionInfo> position = control.positionInfo();
    if (faulted(position, poll) || !position.ok()) return poll;
    poll.kind = PlayPoll::Kind::answered;
    poll.state = transport.value.state;
    poll.position = position.value.position;
    poll.duration = position.value.duration;
    return poll;
}

ConfirmOutcome confirmPlay(const discovery::CastDeviceFields& device, const ConfirmOptions& options,
                           platform::StopSignal* stop, Clock::time_point playAccepted,
                           const ConfirmProgress& progress) {
    RendererControl control(device, options.control, stop);
    PlayConfirmation confirmation(options.limit);
    ConfirmOutcome out;
    Clock::time_point next = Clock::now();
    while (out.verdict == PlayVerdict::keepPolling) {
        if (!waitUntil(next, stop)) break;
        // Set before the poll, so its duration counts towards the interval: at 500 ms, a 700 ms
        // poll is followed by the next at once.
        next = Clock::now() + options.interval;
        PlayPoll poll = pollPlayback(control);
        // A poll overtaken by a stop is not fed, counted or reported; out keeps the one before.
        if (stop && stop->requested()) break;
        poll.sincePlay = std::chrono::duration_cast<milliseconds>(Clock::now() - playAccepted);
        out.verdict = confirmation.feed(poll);
        out.last = poll;
        out.elapsed = poll.sincePlay;
        ++out.polls;
        if (progress) progress(poll, out.verdict);
    }
    out.fault = confirmation.fault();
    return out;
}

}  // namespace mivuno::cast
