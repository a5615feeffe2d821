// The address under which a device fetches the served file: "http://HOST:PORT/NAME", the name
// percent-encoded.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::server {

// RFC 3986: the unreserved characters (A-Z a-z 0-9 - . _ ~) stay, every other byte becomes %XX (upper case).
std::string percentEncode(std::string_view bytes);

// "http://HOST:PORT/NAME" with fileNameUtf8 percent-encoded; no line end.
std::string mediaAddress(std::string_view host, std::uint16_t port, std::string_view fileNameUtf8);

}  // namespace mivuno::server
