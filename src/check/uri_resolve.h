// Reference resolution of a URI found in a playlist against the playlist's own address (RFC 3986, 5.2).
#pragma once

#include <string>
#include <string_view>

namespace mivuno::check {

// The target of reference ref (blank space around it ignored) seen from base, an absolute URI. Dot
// segments are removed; the query and fragment come from the reference as the RFC says.
std::string resolveUri(std::string_view base, std::string_view ref);

// The path with "." and ".." segments removed (RFC 3986, 5.2.4).
std::string removeDotSegments(std::string_view path);

}  // namespace mivuno::check
