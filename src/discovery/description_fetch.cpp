#include "discovery/description_fetch.h"

#include "discovery/device_description.h"
#include "discovery/http_body.h"
#include "discovery/ssdp_message.h"

#include "platform/socket_io.h"

#include <chrono>
#include <string>

namespace mivuno::discovery {
namespace {

using platform::IoStatus;
using platform::Socket;

struct Exchange {
    std::size_t received = 0;  // reply bytes that arrived
    bool reusable = false;     // the reply ended cleanly and the device keeps the connection
};

// Connects a socket made beforehand (and already watched by the stop signal, so a stop ends the connect too).
bool connectDevice(Socket& socket, const HostAndPort& device, const DescriptionTimeouts& timeouts) {
    return socket.valid() &&
           platform::connectTo(socket, device.ip, static_cast<std::uint16_t>(device.port & 0xFFFF),
                               timeouts.connectMs) &&
           platform::setSendTimeout(socket, timeouts.receiveMs);
}

// Sends request and feeds the reply into collector until it is complete, bad, the device closes, or the time
// is up; the whole reading is bounded by timeoutMs however slowly the device trickles.
Exchange exchange(Socket& socket, std::string_view request, HttpBodyCollector& collector, int timeoutMs) {
    Exchange out;
    if (!platform::sendAll(socket, request).ok()) return out;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    char piece[10240];
    while (true) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        platform::setReceiveTimeout(socket, static_cast<int>(left));
        const platform::IoResult got = platform::receiveSome(socket, piece, sizeof piece);
        if (!got.ok()) break;
        out.received += got.bytes;
        const CollectStep step = collector.feed(std::string_view(piece, got.bytes));
        if (step.status == CollectStatus::incomplete) continue;
        out.reusable = step.status == CollectStatus::complete && step.used == got.bytes &&
                       collector.keepAlive() && platform::peerStillOpen(socket);
        return out;
    }
    collector.finish();  // closed, failed or out of time: what arrived is what there is
    return out;
}

void fetchIcon(CastDevice& record, IconMaker& icons, Socket& socket, bool reuse, const HostAndPort& device,
               const std::string& request, StopSignal& stop, const DescriptionTimeouts& timeouts) {
    for (int attempt = 0; attempt < 2 && !stop.requested(); ++attempt) {
        if (!reuse) socket = platform::tcpSocket();
        StopSignal::Watch watch(stop, socket);
        if (stop.requested() || (!reuse && !connectDevice(socket, device, timeouts))) return;
        HttpBodyCollector collector(kIconLimit);
        const Exchange got = exchange(socket, request, collector, timeouts.receiveMs);
        if (got.received == 0 && reuse) {  // the device closed the kept connection meanwhile: once more anew
            reuse = false;
            continue;
        }
        if (collector.status() == CollectStatus::complete && collector.whole()) {
            auto icon = icons.makeIcon(collector.body());
            if (icon) record.update([&](CastDeviceFields& f) { f.icon = std::move(icon); });
        }
        return;
    }
}

}  // namespace

void fetchDeviceDescription(CastDevice& record, IconMaker* icons, StopSignal& stop,
                            const DescriptionTimeouts& timeouts) {
    const CastDeviceFields start = record.snapshot();
    const std::string hostPort(fieldText(start.hostPort));
    const std::string descriptionPath(fieldText(start.descriptionPath));
    const auto device = splitHostPort(hostPort);
    if (!device) return;  // not "IP[:PORT]": nothing can be fetched
    record.update([&](CastDeviceFields& f) {
        copyField(f.ip, device->ip);
        f.port = device->port;
    });
    if (!isRequestPath(descriptionPath)) return;

    platform::SocketLibrary library;
    Socket socket = platform::tcpSocket();
    HttpBodyCollector reply(kDescriptionLimit);
    Exchange got;
    {
        StopSignal::Watch watch(stop, socket);
        if (stop.requested() || !connectDevice(socket, *device, timeouts)) return;
        got = exchange(socket, buildDescriptionRequest(descriptionPath, hostPort), reply, timeouts.receiveMs);
    }
    if (reply.status() != CollectStatus::complete) return;

    const DeviceDescription description = parseDeviceDescription(reply.body());
    record.update([&](CastDeviceFields& f) {
        if (!description.controlPath.empty()) copyField(f.controlPath, description.controlPath);
        if (!description.friendlyName.empty()) copyField(f.friendlyName, description.friendlyName);
    });
    if (description.iconPath.empty() || !icons) return;
    if (!got.reusable) socket.close();
    fetchIcon(record, *icons, socket, got.reusable, *device, buildIconRequest(description.iconPath, hostPort),
              stop, timeouts);
}

}  // namespace mivuno::discovery
