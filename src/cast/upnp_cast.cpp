#include "cast/upnp_cast.h"

#include "cast/avtransport_soap.h"
#include "cast/http_reply.h"

#include <chrono>
#include <string>

namespace mivuno::cast {
namespace {

using platform::IoStatus;
using platform::Socket;

// Message texts and captions, ANSI (code page 936). "\xCA\xA7\xB0\xDC" is "失败" (failed).
constexpr const char* kFailedCaption = "\xCA\xA7\xB0\xDC";

struct ReplyOutcome {
    std::size_t bytes = 0;         // bytes received for this reply
    IoStatus last = IoStatus::ok;  // how the last receive ended
    bool reusable = false;         // the reply ended cleanly and the peer keeps the connection
};

// Reads one reply through a buffer of 2048 bytes; what does not fit is read and dropped. The whole reading is
// bounded by timeoutMs, whatever the peer trickles, and by the reader's size limit.
ReplyOutcome readReply(Socket& socket, int timeoutMs) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    HttpReplyReader reader;
    ReplyOutcome out;
    char buffer[2048];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            out.last = IoStatus::timeout;
            return out;
        }
        platform::setReceiveTimeout(socket, static_cast<int>(left));
        const platform::IoResult got = platform::receiveSome(socket, buffer, sizeof buffer);
        out.last = got.status;
        if (!got.ok()) return out;  // closed, timed out or failed: the connection is done with
        out.bytes += got.bytes;
        const ReplyStep step = reader.feed(std::string_view(buffer, got.bytes));
        if (step.status == ReplyStatus::incomplete) continue;
        // Bytes past the reply's end, or a reply that cannot be framed: the stream cannot carry another
        // request.
        out.reusable = step.status == ReplyStatus::complete && step.used == got.bytes && reader.keepAlive() &&
                       connectionStillOpen(socket);
        return out;
    }
}

class Push {
  public:
    Push(const discovery::CastDeviceFields& device, platform::MessageSink& messages,
         const CastTimeouts& timeouts)
        : device_(device),
          controlPath_(fieldText(device.controlPath)),
          hostPort_(fieldText(device.hostPort)),
          messages_(messages),
          timeouts_(timeouts) {}

    int run(std::string_view address) {
        platform::SocketLibrary library;
        const ConnectResult connected = open();
        if (connected == ConnectResult::noSocket) {
            messages_.showMessage("Socket creation failed!", std::nullopt);
            return 1;
        }
        if (connected == ConnectResult::failed) return -1;

        if (!send(buildStopRequest(controlPath_, hostPort_))) return sendFailed();
        const ReplyOutcome stop = readReply(socket_, timeouts_.ioMs);
        if (stop.bytes == 0) {
            messages_.showMessage(stop.last == IoStatus::closed ? "0000" : "-1", std::string(kFailedCaption));
            return 1;
        }
        reusable_ = stop.reusable;

        if (!exchange(buildSetAvTransportUriRequest(controlPath_, hostPort_, address))) return sendFailed();
        if (!exchange(buildPlayRequest(controlPath_, hostPort_))) return sendFailed();
        return 0;
    }

  private:
    ConnectResult open() {
        reusable_ = false;
        return openDeviceConnection(socket_, std::string(fieldText(device_.ip)), device_.tcpPort(),
                                    timeouts_);
    }

    bool send(const std::string& request) { return sendWithin(socket_, request, timeouts_.ioMs); }
    bool sendOnNewConnection(const std::string& request) {
        return open() == ConnectResult::connected && send(request);
    }

    int sendFailed() {
        messages_.showMessage("send failed with error", std::string("URL"));
        return 1;
    }

    // Sends one later request and reads its reply. False only when the request could not be sent even on a
    // new connection; the reply itself is not judged.
    bool exchange(const std::string& request) {
        bool onKeptConnection = reusable_;
        bool sent = onKeptConnection && send(request);
        if (!sent) {
            // On a new connection: the last one was done with, or was closed under the request.
            onKeptConnection = false;
            sent = sendOnNewConnection(request);
        }
        if (!sent) return false;
        ReplyOutcome reply = readReply(socket_, timeouts_.ioMs);
        if (onKeptConnection && reply.bytes == 0 && reply.last == IoStatus::closed) {
            // Closed without a word right after the previous reply: the request was not taken. Send it anew.
            if (!sendOnNewConnection(request)) return false;
            reply = readReply(socket_, timeouts_.ioMs);
        }
        reusable_ = reply.reusable;
        return true;
    }

    const discovery::CastDeviceFields& device_;
    const std::string_view controlPath_;
    const std::string_view hostPort_;
    platform::MessageSink& messages_;
    const CastTimeouts& timeouts_;
    Socket socket_;
    bool reusable_ = false;
};

}  // namespace

int castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                       platform::MessageSink& messages, const CastTimeouts& timeouts) {
    const discovery::CastDeviceFields fields = device.snapshot();
    // The control path and host go into the request line and a header as they are; a device that names one
    // with a line break or blank could add headers or requests of its own. Such a device is not sent
    // anything.
    if (!isSafeRequestField(fieldText(fields.controlPath)) ||
        !isSafeRequestField(fieldText(fields.hostPort))) {
        messages.showMessage("send failed with error", std::string("URL"));
        return 1;
    }
    return Push(fields, messages, timeouts).run(address);
}

}  // namespace mivuno::cast
