#include "discovery/description_fetch.h"

#include "discovery/device_description.h"
#include "discovery/ssdp_message.h"

#include "http/exchange.h"

#include <algorithm>
#include <string>

namespace mivuno::discovery {
namespace {

using http::Ending;

http::ExchangeOptions options(const DescriptionTimeouts& timeouts, std::size_t bodyLimit) {
    http::ExchangeOptions out;
    out.connectMs = timeouts.connectMs;
    out.deadlineMs = timeouts.receiveMs;
    out.limits.body = bodyLimit;
    // Room for the header and the chunk framing besides the largest body this reader keeps.
    out.limits.total = std::max<std::uint64_t>(out.limits.total, bodyLimit + out.limits.header + 64 * 1024);
    return out;
}

// The description is read as far as the device sends it: a header that arrived whole gives a body to read,
// even when the device closed or went silent inside the body, or sent more than the limit. Only a 2xx answer
// is a description: the body of an error page (404, 500 ...) is not read for a control path or a name.
bool descriptionUsable(const http::Outcome& got) {
    if (got.reply.status < 200 || got.reply.status > 299) return false;
    return got.ending == Ending::complete || got.ending == Ending::closedMidReply ||
           got.ending == Ending::timedOut || got.ending == Ending::tooLarge;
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

    http::Connection connection(device->ip, static_cast<std::uint16_t>(device->port & 0xFFFF), &stop);
    const http::Outcome got = connection.exchange(buildDescriptionRequest(descriptionPath, hostPort),
                                                  options(timeouts, kDescriptionLimit));
    if (!descriptionUsable(got)) return;

    const DeviceDescription description = parseDeviceDescription(got.reply.body, descriptionPath);
    record.update([&](CastDeviceFields& f) {
        // A control path is kept only with the service type its calls must name.
        if (!description.controlPath.empty() && copyField(f.avTransportType, description.avTransportType))
            copyField(f.controlPath, description.controlPath);
        if (!description.renderingControlPath.empty() &&
            copyField(f.renderingControlType, description.renderingControlType))
            copyField(f.renderingControlPath, description.renderingControlPath);
        if (!description.friendlyName.empty()) copyField(f.friendlyName, description.friendlyName);
    });
    if (description.iconPath.empty() || !icons) return;

    // On the description's connection while the device keeps it, else on a new one.
    const http::Outcome icon =
        connection.exchange(buildIconRequest(description.iconPath, hostPort), options(timeouts, kIconLimit));
    if (!icon.complete() || icon.reply.bodyCut) return;  // an icon cut short or past the limit gives none
    if (stop.requested()) return;                        // the search has stopped: nothing more is decoded
    if (auto made = icons->makeIcon(icon.reply.body))
        record.update([&](CastDeviceFields& f) { f.icon = std::move(made); });
}

}  // namespace mivuno::discovery
