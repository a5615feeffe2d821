// The address a playlist or a manifest names, seen from its own address: the one URL resolver
// (http::resolveUrl, libcurl's URL API), as the check's steps take it.
#pragma once

#include "http/url.h"

#include <string>
#include <string_view>

namespace mivuno::check {

// The target of reference ref (blank space around it ignored) seen from base, an absolute URI, as
// http::resolveUrl gives it; empty (never fetchable) where libcurl takes no URL.
inline std::string resolveUri(std::string_view base, std::string_view ref) {
    return http::resolveUrl(base, ref).value_or(std::string());
}

}  // namespace mivuno::check
