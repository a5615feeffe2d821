/*
 * Delivers a media address to a receiver over one TCP connection: it builds the call, connects,
 * writes header and message, then ends the sending side. No reply is read here, so the outcome
 * done means only that both writes and the shutdown succeeded. Each early exit returns through
 * failure, which keeps the outcome, a detail text and whether a connection had been made.
 */
#include "fling/fling_push.h"

#include "fling/whisperlink_message.h"

#include <cstdint>
#include <optional>
#include <string>

namespace mivuno::fling {

using cast::CallOutcome;
using cast::CastTimeouts;
using cast::ConnectResult;
using cast::fieldText;
using cast::PushResult;
using cast::sendWithin;
using cast::shutdownSending;
namespace {

// The default for connected suits exits after the connect; earlier ones must pass false.
PushResult failure(CallOutcome outcome, std::string detail, bool connected = true) {
    PushResult out;
    out.outcome = outcome;
    out.text = std::move(detail);
    out.connected = connected;
    return out;
}

}  // namespace

PushResult pushToReceiver(const discovery::CastDevice& device, std::string_view address,
                          const CastTimeouts& timeouts, platform::StopSignal* stop) {
    const discovery::CastDeviceFields fields = device.snapshot();
    const std::string message = buildSetMediaSourceCall(address);
    // Taking off the fixed part leaves the length the address adds; checked before a socket is
    // opened.
    if (message.size() - kSetMediaSourceFixedSize > INT32_MAX)  // beyond a Thrift string's length
        return failure(CallOutcome::failed, "the address is too long for the receiver");

    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = platform::tcpSocket();
    if (!socket.valid()) return failure(CallOutcome::failed, "could not connect", false);
    // Watched from before the connect, so that a stop cuts the connect short too; ends before the socket.
    std::optional<platform::StopSignal::Watch> watch;
    if (stop) watch.emplace(*stop, socket);
    const auto stopped = [stop] { return stop && stop->requested(); };
    const ConnectResult connected =
        http::connectSocket(socket, std::string(fieldText(fields.ip)), fields.tcpPort(), timeouts.connectMs);
    // Tested before the connect result, because a stop that cuts the connect short would otherwise
    // be reported as a connection failure. The connect may still have succeeded just before the
    // stop, so its real result is passed on.
    if (stopped()) return failure(CallOutcome::noAnswer, "stopped", connected == ConnectResult::connected);
    if (connected != ConnectResult::connected) {
        if (connected == ConnectResult::timedOut)
            return failure(CallOutcome::noAnswer, "no connection in time", false);
        return failure(CallOutcome::failed, "could not connect", false);
    }
    // Header and call leave as two writes, header first. A write that fails is a failed cast: the receiver
    // cannot have the whole call.
    for (const std::string_view part : {whisperlinkRequestHeader(), std::string_view(message)}) {
        const platform::IoStatus sent = sendWithin(socket, part, timeouts.ioMs);
        if (sent != platform::IoStatus::ok) {
            // As after the connect, a requested stop takes precedence over the write's own status.
            if (stopped()) return failure(CallOutcome::noAnswer, "stopped");
            if (sent == platform::IoStatus::timeout)
                return failure(CallOutcome::noAnswer, "the receiver took nothing in time");
            return failure(CallOutcome::failed, "the receiver closed the connection");
        }
    }
    if (!shutdownSending(socket)) return failure(CallOutcome::failed, "the connection could not be ended");
    PushResult out;
    out.outcome = CallOutcome::done;
    return out;
}

}  // namespace mivuno::fling
