#include "upnp/upnp_push.h"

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
using cast::PushResult;
namespace {

using http::Ending;
using Clock = std::chrono::steady_clock;

// Message texts and captions, ANSI (code page 936). "\xCA\xA7\xB0\xDC" is "失败" (failed).
constexpr const char* kFailedCaption = "\xCA\xA7\xB0\xDC";

constexpr int kIllegalMimeType = 714;
constexpr int kTransitionNotAvailable = 701;
// A renderer still loading the address refuses Play with 701 for a moment: Play is sent again, at most this
// many times, kPlayRetryPause apart, and never later than kPlayRetryWindow after the first.
constexpr int kPlayRetries = 3;
constexpr std::chrono::milliseconds kPlayRetryPause{500};
constexpr std::chrono::milliseconds kPlayRetryWindow{2000};

PushResult resultOf(const ControlResult<NoValue>& call) {
    PushResult out;
    static_cast<CallResult&>(out) = call;
    return out;
}

class Push {
  public:
    Push(const discovery::CastDeviceFields& device, platform::MessageSink& messages,
         platform::StopSignal* stop, const CastTimeouts& timeouts)
        : messages_(messages), control_(device, ControlOptions{timeouts.connectMs, timeouts.ioMs}, stop) {}

    PushResult run(const MediaOffer& offer) {
        const http::ConnectStatus connected = control_.connect();
        if (connected == http::ConnectStatus::noSocket) {
            messages_.showMessage("Socket creation failed!", std::nullopt);
            return shownFailure("no socket");
        }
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
            return sendFailed(stop);
        if (stop.ending == Ending::closedBeforeReply) {
            messages_.showMessage("0000", std::string(kFailedCaption));
            return shownFailure("closed without answering Stop");
        }
        if (stop.ending == Ending::timedOut) {
            messages_.showMessage("-1", std::string(kFailedCaption));
            PushResult out = shownFailure("no answer to Stop");
            out.outcome = CallOutcome::noAnswer;
            return out;
        }

        ProtocolInfoType choice = ProtocolInfoType::asKnown;
        ControlResult<NoValue> setUri = control_.setUri(offer, choice);
        if (setUri.outcome == CallOutcome::refused && setUri.fault.code == kIllegalMimeType) {
            if (const auto other = retryAfterIllegalType(offer, choice))
                setUri = control_.setUri(offer, *other);
        }
        if (!setUri.ok()) return judged(setUri);

        const auto firstPlay = Clock::now();
        ControlResult<NoValue> play = control_.play();
        for (int retry = 0; retry < kPlayRetries && play.outcome == CallOutcome::refused &&
                            play.fault.code == kTransitionNotAvailable;
             ++retry) {
            if (Clock::now() + kPlayRetryPause - firstPlay > kPlayRetryWindow) break;
            std::this_thread::sleep_for(kPlayRetryPause);
            play = control_.play();
        }
        return judged(play);
    }

  private:
    PushResult shownFailure(std::string detail) {
        PushResult out;
        out.shown = true;
        out.text = std::move(detail);
        return out;
    }

    PushResult sendFailed(const ControlResult<NoValue>& call) {
        messages_.showMessage("send failed with error", std::string("URL"));
        PushResult out = resultOf(call);
        if (out.outcome == CallOutcome::done || out.outcome == CallOutcome::refused)
            out.outcome = CallOutcome::failed;
        if (out.text.empty()) out.text = "the request could not be sent";
        out.shown = true;
        return out;
    }

    // A later step's result: a request that could not be delivered (not sent, no connection, or the
    // connection closed before a byte of reply: the renderer did not take it) is shown as it always was; the
    // rest is the caller's to report.
    PushResult judged(const ControlResult<NoValue>& call) {
        if (call.ending == Ending::sendFailed || call.ending == Ending::connectFailed ||
            call.ending == Ending::closedBeforeReply)
            return sendFailed(call);
        return resultOf(call);
    }

    platform::MessageSink& messages_;
    RendererControl control_;
};

}  // namespace

PushResult pushToRenderer(const discovery::CastDevice& device, const MediaOffer& offer,
                          platform::MessageSink& messages, const CastTimeouts& timeouts,
                          platform::StopSignal* stop) {
    const discovery::CastDeviceFields fields = device.snapshot();
    // The control path, host and service type go into the request line, a header and the body as they are;
    // a device that names one with a line break or blank could add headers or requests of its own. Such a
    // device is not sent anything.
    const std::string_view type = discovery::fieldText(fields.avTransportType);
    if (fields.controlPath.empty() || !isSafeRequestField(discovery::fieldText(fields.controlPath)) ||
        !isSafeRequestField(discovery::fieldText(fields.hostPort)) ||
        (!type.empty() && !isSafeServiceUrn(type))) {
        messages.showMessage("send failed with error", std::string("URL"));
        PushResult out;
        out.shown = true;
        out.text = "the device's control address cannot be sent";
        return out;
    }
    return Push(fields, messages, stop, timeouts).run(offer);
}

}  // namespace mivuno::upnp
