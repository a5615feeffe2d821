// URL reference resolution (RFC 3986, 5.2) with libcurl's URL API: the address a playlist's line names seen
// from the playlist's own address, and the control and icon URLs of a device description seen from the
// description's address or its URLBase.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::http {

// The target of reference ref (blank space around it ignored) seen from base, an absolute URL. Dot segments
// are removed from the path, never from the query; the query and fragment come from the reference as the RFC
// says; an empty reference is the base without its fragment. As libcurl writes URLs: the scheme in lower
// case, an authority without a path gets the path "/", and a relative reference has its blanks and non-ASCII
// bytes percent-encoded. Any scheme is resolved, not only those libcurl fetches. nullopt when base is no
// absolute URL, or the target is not one libcurl accepts: a control character (NUL included) anywhere, a
// blank in an absolute reference, a port past 65535, a scheme without "//" ("g:h").
std::optional<std::string> resolveUrl(std::string_view base, std::string_view ref);

// The request target of an absolute URL: its path and, when it has one, "?" and its query (its fragment is
// never sent). nullopt when url is not an absolute URL libcurl accepts.
std::optional<std::string> requestTargetOf(std::string_view url);

}  // namespace mivuno::http
