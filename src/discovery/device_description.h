// The UPnP device description: the two HTTP requests of the fetch and the reading of the reply's XML (the
// AVTransport and RenderingControl services' control paths and types, friendly name, first icon path) as pure
// functions.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivuno::discovery {

std::string buildDescriptionRequest(std::string_view descriptionPath, std::string_view hostPort);
std::string buildIconRequest(std::string_view iconPath, std::string_view hostPort);

// The longest icon path this system requests; a longer one gives no icon.
inline constexpr std::size_t kIconPathLimit = 512;

struct DeviceDescription {
    std::string controlPath;            // "/..." of the AVTransport service; empty when none is usable
    std::string avTransportType;        // that service's type as the device wrote it; empty with controlPath
    std::string renderingControlPath;   // "/..." of the RenderingControl service; empty when none is usable
    std::string renderingControlType;   // empty with renderingControlPath
    std::string connectionManagerPath;  // "/..." of the ConnectionManager service; empty when none is usable
    std::string connectionManagerType;  // empty with connectionManagerPath
    std::u16string friendlyName;        // at most kFriendlyNameLimit UTF-16 units, entities left as written
    std::string iconPath;               // "/..." of the first icon with a usable url; empty when none
};

// Reads what the fetch needs from the description's XML (the reply body), fetched from descriptionPath
// (relative URLs are resolved against the description's <URLBase> when it has one, else against it).
// Elements are matched by their local name (a namespace prefix such as "ns0:" is allowed), attributes are
// skipped, comments and processing instructions are passed over, CDATA is text; entity references stay as
// written. A service is a <service> element with a <serviceType> and a <controlURL>; AVTransport and
// RenderingControl (and ConnectionManager) are recognised under any URN domain and version
// ("urn:DOMAIN:service:AVTransport:N"), the first of each counts. An element that is empty or holds other
// elements gives an empty field, never a wrong one. A description that is not well-formed XML, is longer than
// kDescriptionLimit or nests elements deeper than 64 gives no field at all.
DeviceDescription parseDeviceDescription(std::string_view xml, std::string_view descriptionPath = "/");

// True when type is "urn:DOMAIN:service:NAME:VERSION": DOMAIN of letters, digits, '.' and '-', VERSION of
// digits. Such a text is safe in a SOAPAction header.
bool isServiceType(std::string_view type, std::string_view name);

// The path to request for a URL of the description: an absolute "scheme://host:port/path?query" gives
// "/path?query", a relative "path" gives "/path", "/path" stays; a fragment is dropped. Blanks around it are
// dropped. Empty when the result is longer than limit, or when the URL is not safe in a request line (blanks,
// control characters) or not one libcurl accepts.
std::string requestPathOf(std::string_view url, std::size_t limit);

// As requestPathOf, with a relative URL resolved against basePath (the path of the description or of its
// URLBase) as a browser would, with libcurl's URL API: "ctl" against "/dev/desc.xml" is "/dev/ctl"; "." and
// ".." segments are removed from the path, never from the query.
std::string requestPathOf(std::string_view url, std::string_view basePath, std::size_t limit);

// A UTF-16 text cut to at most units code units, never between the two halves of a surrogate pair.
std::u16string cutUtf16(std::u16string text, std::size_t units);

// A device's UTF-8 name as the record keeps it: UTF-16, cut to the kFriendlyNameLimit units the record holds.
std::u16string friendlyNameOf(std::string_view utf8);

}  // namespace mivuno::discovery
