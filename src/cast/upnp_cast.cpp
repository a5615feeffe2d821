#include "cast/upnp_cast.h"

#include "cast/avtransport_soap.h"

#include <string>

namespace mivuno::cast {
namespace {

using http::Ending;

// Message texts and captions, ANSI (code page 936). "\xCA\xA7\xB0\xDC" is "失败" (failed).
constexpr const char* kFailedCaption = "\xCA\xA7\xB0\xDC";

class Push {
  public:
    Push(const discovery::CastDeviceFields& device, platform::MessageSink& messages,
         const CastTimeouts& timeouts)
        : controlPath_(fieldText(device.controlPath)),
          hostPort_(fieldText(device.hostPort)),
          messages_(messages),
          connection_(std::string(fieldText(device.ip)), device.tcpPort()),
          options_{timeouts.connectMs, timeouts.ioMs, {}},
          connectMs_(timeouts.connectMs) {}

    int run(std::string_view address) {
        const http::ConnectStatus connected = connection_.connect(connectMs_);
        if (connected == http::ConnectStatus::noSocket) {
            messages_.showMessage("Socket creation failed!", std::nullopt);
            return 1;
        }
        if (connected != http::ConnectStatus::connected) return -1;

        const http::Outcome stop = connection_.exchange(buildStopRequest(controlPath_, hostPort_), options_);
        if (stop.ending == Ending::sendFailed) return sendFailed();
        if (stop.received == 0) {
            messages_.showMessage(stop.ending == Ending::closedBeforeReply ? "0000" : "-1",
                                  std::string(kFailedCaption));
            return 1;
        }

        if (!exchange(buildSetAvTransportUriRequest(controlPath_, hostPort_, address))) return sendFailed();
        if (!exchange(buildPlayRequest(controlPath_, hostPort_))) return sendFailed();
        return 0;
    }

  private:
    int sendFailed() {
        messages_.showMessage("send failed with error", std::string("URL"));
        return 1;
    }

    // Sends one later request and reads its reply, on the kept connection or a new one. False only when the
    // request could not be sent even on a new connection; the reply itself is not judged.
    bool exchange(const std::string& request) {
        const http::Outcome reply = connection_.exchange(request, options_);
        return reply.ending != Ending::connectFailed && reply.ending != Ending::sendFailed;
    }

    const std::string_view controlPath_;
    const std::string_view hostPort_;
    platform::MessageSink& messages_;
    http::Connection connection_;
    const http::ExchangeOptions options_;
    const int connectMs_;
};

}  // namespace

int castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                       platform::MessageSink& messages, const CastTimeouts& timeouts) {
    const discovery::CastDeviceFields fields = device.snapshot();
    // The control path and host go into the request line and a header as they are; a device that names one
    // with a line break or blank could add headers or requests of its own. Such a device is not sent
    // anything; nor is a device whose description was never read (no control path: nothing was described).
    if (fieldText(fields.controlPath).empty() || !isSafeRequestField(fieldText(fields.controlPath)) ||
        !isSafeRequestField(fieldText(fields.hostPort))) {
        messages.showMessage("send failed with error", std::string("URL"));
        return 1;
    }
    return Push(fields, messages, timeouts).run(address);
}

}  // namespace mivuno::cast
