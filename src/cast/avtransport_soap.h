// The three AVTransport:1 SOAP requests a push sends to a UPnP renderer (Stop, SetAVTransportURI, Play),
// built as pure functions: HTTP/1.1 header and single-line XML body, byte for byte as renderers have been
// seen to take.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace mivuno::cast {

inline constexpr std::size_t kStopBodySize = 288;
inline constexpr std::size_t kPlayBodySize = 304;
// The SetAVTransportURI body without its two copies of the escaped address.
inline constexpr std::size_t kSetUriFixedSize = 1153;

std::string_view stopBody();
std::string_view playBody();

// The address as it stands in the XML: every "&" becomes "&amp;" (escapeAmpersands), and "<" and ">" become
// "&lt;" and "&gt;" so that no address can end the element it stands in and add markup of its own. A valid
// URL holds neither "<" nor ">", so for real addresses this is escapeAmpersands alone.
std::string escapeAddressForSoap(std::string_view address);

// Head, escaped address, DIDL-Lite metadata (as escaped text), escaped address again, tail:
// kSetUriFixedSize + 2 * escapeAddressForSoap(address).size() bytes. Sized to the address, without limit.
std::string buildSetAvTransportUriBody(std::string_view address);

// Header and body of each request. controlPath is the request target (an empty one gives "POST  HTTP/1.1"),
// hostPort the value of the host header.
std::string buildStopRequest(std::string_view controlPath, std::string_view hostPort);
std::string buildSetAvTransportUriRequest(std::string_view controlPath, std::string_view hostPort,
                                          std::string_view address);
std::string buildPlayRequest(std::string_view controlPath, std::string_view hostPort);

// True when text can stand in the request line or a header value without changing the request's shape: no
// control bytes (CR, LF, NUL ...), no space, no DEL. Both controlPath and hostPort come from the device.
bool isSafeRequestField(std::string_view text);

}  // namespace mivuno::cast
