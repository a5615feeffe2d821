#include "discovery/device_description.h"

#include "discovery/cast_device.h"
#include "discovery/description_fetch.h"
#include "discovery/ssdp_message.h"
#include "http/url.h"
#include "platform/text.h"
#include "xml/xml_tree.h"

#include <optional>

namespace mivuno::discovery {

using xml::descendantElement;
using xml::elementsNamed;
using xml::hasChildElement;
using xml::readXml;
using xml::XmlLimits;
using xml::xmlText;

namespace {

constexpr std::size_t kNameUnits = kFriendlyNameLimit;
constexpr std::size_t kTypeLimit = kServiceTypeLimit;

// A description is read no further than the fetch keeps; real ones nest a dozen elements (embedded devices
// included). Entities stay as written: the name is kept as the device wrote it. A DOCTYPE is passed over (its
// entities are never expanded).
XmlLimits descriptionLimits() {
    XmlLimits limits;
    limits.bytes = kDescriptionLimit;
    limits.depth = 64;
    limits.readReferences = false;
    limits.allowDoctype = true;
    return limits;
}

// The trimmed text of the first element named local below parent; nullopt when it is missing, empty or holds
// other elements.
std::optional<std::string> leafText(const pugi::xml_node& parent, std::string_view local) {
    const pugi::xml_node element = descendantElement(parent, local);
    if (!element || hasChildElement(element)) return std::nullopt;
    const std::string text = xmlText(element);
    const std::string_view trimmed = platform::trimWhiteSpace(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Only the path of a resolved URL is requested, and always from the device's own address: the description's
// path is resolved on a stand-in origin.
std::string onStandInOrigin(std::string_view path) {
    std::string url = "http://device";
    if (path.empty() || path.front() != '/') url += '/';
    return url.append(path);
}

// What relative URLs of the description are resolved against: its <URLBase> when that is an absolute URL,
// else the description's own path.
std::string baseUrlOf(const pugi::xml_node& root, std::string_view descriptionPath) {
    if (const auto urlBase = leafText(root, "URLBase"))
        if (http::requestTargetOf(*urlBase)) return *urlBase;
    return onStandInOrigin(descriptionPath);
}

// The request path of url seen from the base URL; empty when it is longer than limit or not safe in a
// request line. Blanks and control characters are refused as the device wrote them, before libcurl would
// percent-encode them.
std::string requestPathFrom(std::string_view url, std::string_view baseUrl, std::size_t limit) {
    url = platform::trimWhiteSpace(url);
    if (url.empty() || !isRequestPath("/" + std::string(url))) return {};
    const std::optional<std::string> target = http::resolveUrl(baseUrl, url);
    std::optional<std::string> path = target ? http::requestTargetOf(*target) : std::nullopt;
    if (!path || path->size() > limit || !isRequestPath(*path)) return {};
    return std::move(*path);
}

struct Service {
    std::string path;
    std::string type;
};

// The first <service> of the given name (under any domain and version) with a usable control URL.
Service serviceOf(const pugi::xml_node& root, std::string_view name, std::string_view base) {
    for (const pugi::xml_node& service : elementsNamed(root, "service")) {
        const auto type = leafText(service, "serviceType");
        if (!type || type->size() > kTypeLimit || !isServiceType(*type, name)) continue;
        const auto url = leafText(service, "controlURL");
        if (!url) continue;
        std::string path = requestPathFrom(*url, base, kPathLimit);
        if (!path.empty()) return Service{std::move(path), *type};
    }
    return {};
}

std::string iconPathOf(const pugi::xml_node& root, std::string_view base) {
    for (const pugi::xml_node& icon : elementsNamed(root, "icon")) {
        if (const auto url = leafText(icon, "url")) {
            std::string path = requestPathFrom(*url, base, kIconPathLimit);
            if (!path.empty()) return path;
        }
    }
    return {};
}

}  // namespace

std::string buildDescriptionRequest(std::string_view descriptionPath, std::string_view hostPort) {
    std::string out;
    out.reserve(100 + descriptionPath.size() + hostPort.size());
    out.append("GET ").append(descriptionPath).append(" HTTP/1.1\r\nHost: ").append(hostPort);
    out.append("\r\nContent-Type: text/xml; charset=\"utf-8\"\r\nContent-Length: 0\r\n\r\n");
    return out;
}

std::string buildIconRequest(std::string_view iconPath, std::string_view hostPort) {
    std::string out;
    out.append("GET ").append(iconPath).append(" HTTP/1.1\r\nHost: ").append(hostPort);
    out.append("\r\nContent-Length: 0\r\n\r\n");
    return out;
}

std::string requestPathOf(std::string_view url, std::size_t limit) {
    return requestPathOf(url, "/", limit);
}

std::string requestPathOf(std::string_view url, std::string_view basePath, std::size_t limit) {
    return requestPathFrom(url, onStandInOrigin(basePath), limit);
}

bool isServiceType(std::string_view type, std::string_view name) {
    if (!type.starts_with("urn:")) return false;
    type.remove_prefix(4);
    const std::size_t colon = type.find(':');
    if (colon == 0 || colon == std::string_view::npos) return false;
    for (char c : type.substr(0, colon))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
              c == '-'))
            return false;
    type.remove_prefix(colon + 1);
    if (!type.starts_with("service:")) return false;
    type.remove_prefix(8);
    if (!type.starts_with(name) || type.substr(name.size(), 1) != ":") return false;
    const std::string_view version = type.substr(name.size() + 1);
    return !version.empty() && version.size() <= 9 &&
           version.find_first_not_of("0123456789") == std::string_view::npos;
}

std::u16string cutUtf16(std::u16string text, std::size_t units) {
    if (text.size() <= units) return text;
    std::size_t keep = units;
    if (keep > 0 && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;  // a pair's first half
    text.resize(keep);
    return text;
}

std::u16string friendlyNameOf(std::string_view utf8) {
    return cutUtf16(platform::utf8ToUtf16(utf8), kNameUnits);
}

DeviceDescription parseDeviceDescription(std::string_view xml, std::string_view descriptionPath) {
    DeviceDescription out;
    pugi::xml_document doc;
    if (!readXml(doc, xml, descriptionLimits())) return out;
    const std::string base = baseUrlOf(doc, descriptionPath);
    Service avTransport = serviceOf(doc, "AVTransport", base);
    out.controlPath = std::move(avTransport.path);
    out.avTransportType = std::move(avTransport.type);
    Service renderingControl = serviceOf(doc, "RenderingControl", base);
    out.renderingControlPath = std::move(renderingControl.path);
    out.renderingControlType = std::move(renderingControl.type);
    Service connectionManager = serviceOf(doc, "ConnectionManager", base);
    out.connectionManagerPath = std::move(connectionManager.path);
    out.connectionManagerType = std::move(connectionManager.type);
    if (const auto name = leafText(doc, "friendlyName")) out.friendlyName = friendlyNameOf(*name);
    out.iconPath = iconPathOf(doc, base);
    return out;
}

}  // namespace mivuno::discovery
