#include "upnp/upnp_push.h"

#include "cast/device_habits.h"
#include "platform/text.h"
#include "server/media_types.h"
#include "upnp/avtransport_soap.h"
#include "upnp/renderer_control.h"

#include <chrono>
#include <string>
#include <thread>

namespace mivuno::upnp {

using cast::CallOutcome;
using cast::CallResult;
using cast::CastTimeouts;
using cast::MediaOffer;
using cast::PushFailure;
using cast::PushResult;
namespace {

using http::Ending;
using Clock = std::chrono::steady_clock;

PushResult resultOf(const ControlResult<NoValue>& call) {
    PushResult out;
    static_cast<CallResult&>(out) = call;
    return out;
}

PushResult failure(PushFailure failure, std::string detail) {
    PushResult out;
    out.failure = failure;
    out.text = std::move(detail);
    return out;
}

class Push {
  public:
    Push(const discovery::CastDeviceFields& device, platform::StopSignal* stop, const CastTimeouts& timeouts)
        : control_(device, ControlOptions{timeouts.connectMs, timeouts.ioMs}, stop) {}

    PushResult run(const MediaOffer& offer) {
        const http::ConnectStatus connected = control_.connect();
        if (connected == http::ConnectStatus::noSocket) return failure(PushFailure::noSocket, "no socket");
        if (connected != http::ConnectStatus::connected) {
            PushResult out;
            out.connected = false;
            out.outcome = control_.connectTimedOut() ? CallOutcome::noAnswer : CallOutcome::failed;
            out.text = control_.connectTimedOut() ? "no connection in time" : "could not connect";
            return out;
        }

        // Any answer to Stop will do, a fault included; only no answer at all ends the push here.
        const ControlResult<NoValue> stop = control_.stop();
        if (stop.ending == Ending::sendFailed || stop.ending == Ending::connectFailed)
            return notDelivered(stop);
        if (stop.ending == Ending::closedBeforeReply)
            return failure(PushFailure::closedAtStop, "closed without answering Stop");
        if (stop.ending == Ending::timedOut) {
            PushResult out = failure(PushFailure::silentAtStop, "no answer to Stop");
            out.outcome = CallOutcome::noAnswer;
            return out;
        }

        ProtocolInfoType choice = ProtocolInfoType::asKnown;
        ControlResult<NoValue> setUri = control_.setUri(offer, choice);
        // A transport locked by the television's own remote opens to a Stop: any answer to it will do.
        if (setUri.outcome == CallOutcome::refused && cast::stopsAndSetsUriAgain(setUri.fault.code)) {
            const ControlResult<NoValue> unlock = control_.stop();
            if (unlock.ending != Ending::complete) return judged(unlock);
            setUri = control_.setUri(offer, choice);
        }
        if (setUri.outcome == CallOutcome::refused && cast::setsUriAgainWithOtherType(setUri.fault.code)) {
            if (const auto other = retryAfterIllegalType(offer, choice))
                setUri = control_.setUri(offer, *other);
        }
        if (!setUri.ok()) return judged(setUri);

        const auto firstPlay = Clock::now();
        ControlResult<NoValue> play = control_.play();
        for (int retries = 0; play.outcome == CallOutcome::refused &&
                              cast::playsAgain(play.fault.code, retries, Clock::now() - firstPlay);
             ++retries) {
            std::this_thread::sleep_for(cast::kPlayRetryPause);
            play = control_.play();
        }
        return judged(play);
    }

  private:
    static PushResult notDelivered(const ControlResult<NoValue>& call) {
        PushResult out = resultOf(call);
        if (out.outcome == CallOutcome::done || out.outcome == CallOutcome::refused)
            out.outcome = CallOutcome::failed;
        if (out.text.empty()) out.text = "the request could not be sent";
        out.failure = PushFailure::notDelivered;
        return out;
    }

    // A later step's result: a request that could not be delivered (not sent, no connection, or the
    // connection closed before a byte of reply: the renderer did not take it) is told as not delivered; the
    // rest is the caller's to report in its own words.
    static PushResult judged(const ControlResult<NoValue>& call) {
        if (call.ending == Ending::sendFailed || call.ending == Ending::connectFailed ||
            call.ending == Ending::closedBeforeReply)
            return notDelivered(call);
        return resultOf(call);
    }

    RendererControl control_;
};

}  // namespace

PushResult pushToRenderer(const discovery::CastDevice& device, const MediaOffer& offer,
                          const CastTimeouts& timeouts, platform::StopSignal* stop) {
    const discovery::CastDeviceFields fields = device.snapshot();
    // The control path, host and service type go into the request line, a header and the body as they are;
    // a device that names one with a line break or blank could add headers or requests of its own. Such a
    // device is not sent anything.
    const std::string_view type = discovery::fieldText(fields.avTransportType);
    if (fields.controlPath.empty() || !isSafeRequestField(discovery::fieldText(fields.controlPath)) ||
        !isSafeRequestField(discovery::fieldText(fields.hostPort)) ||
        (!type.empty() && !isSafeServiceUrn(type)))
        return failure(PushFailure::unsafeDevice, "the device's control address cannot be sent");
    return Push(fields, stop, timeouts).run(offer);
}

}  // namespace mivuno::upnp
