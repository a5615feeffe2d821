#include "upnp/seek_modes.h"

#include "discovery/description_fetch.h"
#include "discovery/device_description.h"
#include "discovery/ssdp_message.h"
#include "http/exchange.h"
#include "http/url.h"
#include "platform/text.h"
#include "xml/xml_tree.h"

#include <optional>

namespace mivuno::upnp {

using discovery::fieldText;

namespace {

// The trimmed text of the first element named local below parent; empty when it is missing or holds elements.
std::string leafText(const pugi::xml_node& parent, std::string_view local) {
    const pugi::xml_node element = xml::descendantElement(parent, local);
    if (!element || xml::hasChildElement(element)) return {};
    return std::string(platform::trimWhiteSpace(xml::xmlText(element)));
}

// What the description's relative URLs are resolved against: its <URLBase> when that is an absolute URL,
// else its own path on a stand-in origin (only the path of the result is requested, from the device itself).
std::string baseUrlOf(const pugi::xml_node& root, std::string_view descriptionPath) {
    const std::string urlBase = leafText(root, "URLBase");
    if (!urlBase.empty() && http::requestTargetOf(urlBase)) return urlBase;
    std::string base = "http://device";
    if (descriptionPath.empty() || descriptionPath.front() != '/') base += '/';
    return base.append(descriptionPath);
}

}  // namespace

std::string avTransportScpdPath(std::string_view descriptionXml, std::string_view descriptionPath) {
    xml::XmlLimits limits;
    limits.bytes = discovery::kDescriptionLimit;
    limits.allowDoctype = true;
    pugi::xml_document doc;
    if (!xml::readXml(doc, descriptionXml, limits)) return {};
    const std::string base = baseUrlOf(doc, descriptionPath);
    for (const pugi::xml_node& service : xml::elementsNamed(doc, "service")) {
        if (!discovery::isServiceType(leafText(service, "serviceType"), "AVTransport")) continue;
        const std::string url = leafText(service, "SCPDURL");
        if (url.empty() || !discovery::isRequestPath("/" + url)) return {};
        const std::optional<std::string> resolved = http::resolveUrl(base, url);
        const std::optional<std::string> path = resolved ? http::requestTargetOf(*resolved) : std::nullopt;
        if (!path || path->size() > discovery::kPathLimit || !discovery::isRequestPath(*path)) return {};
        return *path;
    }
    return {};
}

std::vector<std::string> parseSeekModes(std::string_view scpdXml) {
    xml::XmlLimits limits;
    limits.bytes = kScpdLimit;
    limits.depth = 32;
    limits.allowDoctype = true;
    pugi::xml_document doc;
    std::vector<std::string> out;
    if (!xml::readXml(doc, scpdXml, limits)) return out;
    for (const pugi::xml_node& variable : xml::elementsNamed(doc, "stateVariable")) {
        if (leafText(variable, "name") != "A_ARG_TYPE_SeekMode") continue;
        const pugi::xml_node list = xml::childElement(variable, "allowedValueList");
        for (const pugi::xml_node& value : xml::elementsNamed(list, "allowedValue")) {
            std::string text(platform::trimWhiteSpace(xml::xmlText(value)));
            if (!text.empty()) out.push_back(std::move(text));
        }
        break;
    }
    return out;
}

SeekModesRead readSeekModes(const discovery::CastDeviceFields& device, const SeekModesOptions& options,
                            platform::StopSignal* stop) {
    SeekModesRead out;
    const std::string hostPort(fieldText(device.hostPort));
    const std::string descriptionPath(fieldText(device.descriptionPath));
    if (descriptionPath.empty()) {
        out.answered = true;
        return out;
    }
    http::Connection connection(std::string(fieldText(device.ip)), device.tcpPort(), stop);
    const http::ExchangeOptions exchange{options.connectMs, options.deadlineMs, {}};
    // An exchange that ended early because of the clock or the stop is asked again next time.
    const auto late = [](const http::Outcome& outcome) {
        return outcome.ending == http::Ending::timedOut || outcome.ending == http::Ending::stopped;
    };
    const http::Outcome described =
        connection.exchange(discovery::buildDescriptionRequest(descriptionPath, hostPort), exchange);
    out.answered = !late(described);
    if (!described.complete() || described.reply.status < 200 || described.reply.status >= 300) return out;
    const std::string scpdPath = avTransportScpdPath(described.reply.body, descriptionPath);
    if (scpdPath.empty()) return out;
    const http::Outcome scpd =
        connection.exchange(discovery::buildDescriptionRequest(scpdPath, hostPort), exchange);
    out.answered = !late(scpd);
    if (!scpd.complete() || scpd.reply.status < 200 || scpd.reply.status >= 300) return out;
    out.modes = parseSeekModes(scpd.reply.body);
    return out;
}

std::vector<std::string> SeekModeStore::modesOf(const discovery::CastDeviceFields& device,
                                                const SeekModesOptions& options, platform::StopSignal* stop) {
    if (device.descriptionPath.empty()) return {};
    return reads_
        .of(
            device, [&] { return readSeekModes(device, options, stop); },
            [](const SeekModesRead& read) { return read.answered; })
        .modes;
}

}  // namespace mivuno::upnp
