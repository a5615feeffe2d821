#include "discovery/device_description.h"

#include "discovery/cast_device.h"
#include "discovery/ssdp_message.h"
#include "http/header_text.h"
#include "platform/text.h"

#include <optional>

namespace mivuno::discovery {
namespace {

constexpr std::size_t kNameUnits = kFriendlyNameLimit;
constexpr std::size_t kTypeLimit = kServiceTypeLimit;

// One tag of the document: its qualified name ("ns0:serviceType"), where it begins ('<') and ends (after
// '>').
struct Tag {
    std::string_view name;
    std::size_t begin = 0;
    std::size_t end = 0;
    bool closing = false;      // "</name>"
    bool selfClosing = false;  // "<name/>"
};

std::string_view localName(std::string_view qualified) {
    const std::size_t colon = qualified.rfind(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The first element tag at or after from and before end; comments, CDATA sections, processing instructions
// and declarations are passed over. nullopt when there is none or it is not closed before end.
std::optional<Tag> nextTag(std::string_view xml, std::size_t from, std::size_t end) {
    const std::string_view part = xml.substr(0, end);
    auto skipTo = [&](std::size_t at, std::string_view close) {
        const std::size_t stop = part.find(close, at);
        return stop == std::string_view::npos ? std::string_view::npos : stop + close.size();
    };
    std::size_t at = from;
    while ((at = part.find('<', at)) != std::string_view::npos) {
        const std::string_view rest = part.substr(at);
        std::size_t skipped = std::string_view::npos;
        if (rest.starts_with("<!--"))
            skipped = skipTo(at + 4, "-->");
        else if (rest.starts_with("<![CDATA["))
            skipped = skipTo(at + 9, "]]>");
        else if (rest.starts_with("<?"))
            skipped = skipTo(at + 2, "?>");
        else if (rest.starts_with("<!"))
            skipped = skipTo(at + 2, ">");
        else
            break;
        if (skipped == std::string_view::npos) return std::nullopt;
        at = skipped;
    }
    if (at == std::string_view::npos) return std::nullopt;
    Tag tag;
    tag.begin = at;
    std::size_t pos = at + 1;
    if (pos < part.size() && part[pos] == '/') {
        tag.closing = true;
        ++pos;
    }
    const std::size_t nameStart = pos;
    while (pos < part.size() && part[pos] != '>' && part[pos] != '/' && part[pos] != ' ' &&
           part[pos] != '\t' && part[pos] != '\r' && part[pos] != '\n')
        ++pos;
    tag.name = part.substr(nameStart, pos - nameStart);
    // The tag ends at the first '>' outside a quoted attribute value.
    char quote = 0;
    for (; pos < part.size(); ++pos) {
        const char c = part[pos];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            tag.selfClosing = !tag.closing && part[pos - 1] == '/';
            tag.end = pos + 1;
            return tag;
        }
    }
    return std::nullopt;
}

// An element found by its local name: its content lies in [contentBegin, contentEnd), the element ends at
// end.
struct Element {
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0;
};

// The first element named local (any prefix) that begins in [from, end) and is closed by the matching end
// tag of the same qualified name before end (same-named elements inside it are counted). nullopt when none.
std::optional<Element> findElement(std::string_view xml, std::size_t from, std::size_t end,
                                   std::string_view local) {
    for (auto tag = nextTag(xml, from, end); tag; tag = nextTag(xml, tag->end, end)) {
        if (tag->closing || localName(tag->name) != local) continue;
        if (tag->selfClosing) return Element{tag->end, tag->end, tag->end};
        int depth = 1;
        for (auto inner = nextTag(xml, tag->end, end); inner; inner = nextTag(xml, inner->end, end)) {
            if (inner->name != tag->name || inner->selfClosing) continue;
            depth += inner->closing ? -1 : 1;
            if (depth == 0) return Element{tag->end, inner->begin, inner->end};
        }
        return std::nullopt;  // not closed: nothing later can be read as its content either
    }
    return std::nullopt;
}

// The trimmed text of the first element named local within [from, end); nullopt when it is missing, empty
// or holds other tags.
std::optional<std::string_view> leafText(std::string_view xml, std::size_t from, std::size_t end,
                                         std::string_view local) {
    const auto element = findElement(xml, from, end, local);
    if (!element) return std::nullopt;
    const std::string_view text =
        platform::trimWhiteSpace(xml.substr(element->contentBegin, element->contentEnd - element->contentBegin));
    if (text.empty() || text.find('<') != std::string_view::npos) return std::nullopt;
    return text;
}

struct Service {
    std::string path;
    std::string type;
};

// The first <service> of the given name (under any domain and version) with a usable control URL.
Service serviceOf(std::string_view xml, std::string_view name, std::string_view base) {
    std::size_t at = 0;
    while (const auto service = findElement(xml, at, xml.size(), "service")) {
        at = service->end;
        const auto type = leafText(xml, service->contentBegin, service->contentEnd, "serviceType");
        if (!type || type->size() > kTypeLimit || !isServiceType(*type, name)) continue;
        const auto url = leafText(xml, service->contentBegin, service->contentEnd, "controlURL");
        if (!url) continue;
        std::string path = requestPathOf(*url, base, kPathLimit);
        if (!path.empty()) return Service{std::move(path), std::string(*type)};
    }
    return {};
}

std::string iconPathOf(std::string_view xml, std::string_view base) {
    std::size_t at = 0;
    while (const auto icon = findElement(xml, at, xml.size(), "icon")) {
        at = icon->end;
        if (const auto url = leafText(xml, icon->contentBegin, icon->contentEnd, "url")) {
            std::string path = requestPathOf(*url, base, kIconPathLimit);
            if (!path.empty()) return path;
        }
    }
    return {};
}

// The path that relative URLs of the description are resolved against: its <URLBase> when that is an
// absolute URL, else the description's own path.
std::string_view basePathOf(std::string_view xml, std::string_view descriptionPath) {
    if (const auto urlBase = leafText(xml, 0, xml.size(), "URLBase"))
        if (const auto parts = http::splitUrl(*urlBase)) return parts->path;
    return descriptionPath;
}

// RFC 3986's removal of "." and ".." segments from a path that begins with "/".
std::string removeDotSegments(std::string_view path) {
    std::string out;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t next = path.find('/', at + 1);
        if (next == std::string_view::npos) next = path.size();
        const std::string_view segment = path.substr(at, next - at);  // "/name"
        if (segment == "/.") {
            if (next == path.size()) out += '/';
        } else if (segment == "/..") {
            const std::size_t last = out.rfind('/');
            out.resize(last == std::string::npos ? 0 : last);
            if (next == path.size()) out += '/';
        } else {
            out.append(segment);
        }
        at = next;
    }
    return out.empty() ? "/" : out;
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
    url = platform::trimWhiteSpace(url);
    if (url.empty()) return {};
    std::string path;
    if (const auto absolute = http::splitUrl(url)) {
        path = std::string(absolute->path);
    } else if (url.starts_with("//")) {  // "//host/path": another host's path, as an absolute URL gives
        const std::size_t slash = url.find('/', 2);
        path = slash == std::string_view::npos ? "/" : std::string(url.substr(slash));
    } else if (url.front() == '/') {
        path = std::string(url);
    } else {
        // Relative: beside the last segment of the base (its query dropped).
        std::string_view base = basePath.substr(0, basePath.find('?'));
        if (base.empty() || base.front() != '/') base = "/";
        path = std::string(base.substr(0, base.rfind('/') + 1)).append(url);
    }
    // The dots are removed from the path only, never from a query.
    const std::size_t query = path.find('?');
    path = removeDotSegments(std::string_view(path).substr(0, query)) +
           (query == std::string::npos ? std::string() : path.substr(query));
    if (path.size() > limit || !isRequestPath(path)) return {};
    return path;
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
    const std::string_view base = basePathOf(xml, descriptionPath);
    Service avTransport = serviceOf(xml, "AVTransport", base);
    out.controlPath = std::move(avTransport.path);
    out.avTransportType = std::move(avTransport.type);
    Service renderingControl = serviceOf(xml, "RenderingControl", base);
    out.renderingControlPath = std::move(renderingControl.path);
    out.renderingControlType = std::move(renderingControl.type);
    if (const auto name = leafText(xml, 0, xml.size(), "friendlyName"))
        out.friendlyName = friendlyNameOf(*name);
    out.iconPath = iconPathOf(xml, base);
    return out;
}

}  // namespace mivuno::discovery
