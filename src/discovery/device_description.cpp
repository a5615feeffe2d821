#include "discovery/device_description.h"

#include "discovery/cast_device.h"
#include "discovery/ssdp_message.h"
#include "http/header_text.h"
#include "platform/text.h"

#include <optional>

namespace mivuno::discovery {
namespace {

constexpr std::size_t kControlPathLimit = kPathLimit;
constexpr std::size_t kNameUnits = kFriendlyNameLimit;

// The text between the first open tag at or after from and the first close tag after it, within [from, end).
// nullopt when either tag is missing or the text holds another tag (nested tags).
std::optional<std::string_view> textBetween(std::string_view xml, std::size_t from, std::size_t end,
                                            std::string_view open, std::string_view close) {
    const std::string_view part = xml.substr(0, end);
    const std::size_t start = part.find(open, from);
    if (start == std::string_view::npos) return std::nullopt;
    const std::size_t textStart = start + open.size();
    const std::size_t stop = part.find(close, textStart);
    if (stop == std::string_view::npos) return std::nullopt;
    const std::string_view text = part.substr(textStart, stop - textStart);
    if (text.find('<') != std::string_view::npos) return std::nullopt;
    return text;
}

std::string_view trimBlanks(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// Where the first AVTransport service type of any version stands: the URN followed by a version number.
std::optional<std::size_t> avTransportType(std::string_view xml) {
    constexpr std::string_view kType = "urn:schemas-upnp-org:service:AVTransport:";
    std::size_t at = 0;
    while ((at = xml.find(kType, at)) != std::string_view::npos) {
        const std::size_t version = at + kType.size();
        if (version < xml.size() && xml[version] >= '0' && xml[version] <= '9') return at;
        at = version;
    }
    return std::nullopt;
}

std::string controlPathOf(std::string_view xml) {
    const auto type = avTransportType(xml);
    if (!type) return {};
    // The controlURL of the same <service> element, whichever order its children stand in.
    const std::size_t open = xml.rfind("<service>", *type);
    const std::size_t from = open == std::string_view::npos ? *type : open;
    const std::size_t close = xml.find("</service>", *type);
    const std::size_t end = close == std::string_view::npos ? xml.size() : close;
    const auto url = textBetween(xml, from, end, "<controlURL>", "</controlURL>");
    if (!url) return {};
    return requestPathOf(*url, kControlPathLimit);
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
    url = trimBlanks(url);
    if (url.empty()) return {};
    std::string path;
    if (const auto absolute = http::splitUrl(url)) {
        path = std::string(absolute->path);
    } else if (url.front() == '/') {
        path = std::string(url);
    } else {
        path = "/" + std::string(url);
    }
    if (path.size() > limit || !isRequestPath(path)) return {};
    return path;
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

DeviceDescription parseDeviceDescription(std::string_view xml) {
    DeviceDescription out;
    out.controlPath = controlPathOf(xml);
    if (const auto name = textBetween(xml, 0, xml.size(), "<friendlyName>", "</friendlyName>"))
        out.friendlyName = friendlyNameOf(*name);
    const std::size_t icon = xml.find("<icon>");
    if (icon != std::string_view::npos) {
        const std::size_t iconEnd = xml.find("</icon>", icon);
        const auto url = textBetween(xml, icon, iconEnd == std::string_view::npos ? xml.size() : iconEnd,
                                     "<url>", "</url>");
        if (url) out.iconPath = requestPathOf(*url, kIconPathLimit);
    }
    return out;
}

}  // namespace mivuno::discovery
