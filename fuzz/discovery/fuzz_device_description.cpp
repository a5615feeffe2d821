// Fuzzes the reading of a description reply: the bytes are fed to the reply reader in pieces (cut where the
// last byte says) and the collected body is parsed. Paths found are safe in a request line and within their
// limits, service types are of the service they name and fit the record, the name within its 256 units.
#include "../fuzz_check.h"
#include "discovery/cast_device.h"
#include "discovery/description_fetch.h"
#include "discovery/device_description.h"
#include "discovery/ssdp_message.h"
#include "http/reply_reader.h"

#include <cstdint>
#include <string_view>

using namespace mivuno::discovery;
using mivuno::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t piece = data[size - 1] + 1u;
    const std::string_view reply(reinterpret_cast<const char*>(data), size - 1);
    mivuno::http::ReplyLimits limits;
    limits.body = kDescriptionLimit;
    mivuno::http::ReplyReader reader(limits);
    for (std::size_t at = 0; at < reply.size() && reader.status() == mivuno::http::ReplyStatus::incomplete;
         at += piece) {
        const auto step = reader.feed(reply.substr(at, piece));
        require(step.used <= piece);
    }
    reader.finish();
    require(reader.body().size() <= kDescriptionLimit);
    for (const std::string_view xml : {std::string_view(reader.body()), reply}) {
        const DeviceDescription d = parseDeviceDescription(xml, "/uuid-1/description.xml");
        require(d.controlPath.empty() ||
                (isRequestPath(d.controlPath) && d.controlPath.size() <= kPathLimit));
        require(d.controlPath.empty() == d.avTransportType.empty());
        require(d.avTransportType.empty() || (isServiceType(d.avTransportType, "AVTransport") &&
                                              d.avTransportType.size() <= kServiceTypeLimit));
        require(d.renderingControlPath.empty() ||
                (isRequestPath(d.renderingControlPath) && d.renderingControlPath.size() <= kPathLimit));
        require(d.renderingControlPath.empty() == d.renderingControlType.empty());
        require(d.renderingControlType.empty() ||
                (isServiceType(d.renderingControlType, "RenderingControl") &&
                 d.renderingControlType.size() <= kServiceTypeLimit));
        require(d.iconPath.empty() || (isRequestPath(d.iconPath) && d.iconPath.size() <= kIconPathLimit));
        require(d.friendlyName.size() <= kFriendlyNameLimit);
    }
    return 0;
}
