// The escape every media address goes through before it is sent to a device: each "&" becomes "&amp;".
#pragma once

#include <string>
#include <string_view>

namespace mivuno::fling {

// Copies source with every byte equal to character replaced by replacement. Only that one byte is replaced:
// an
// "&" that already begins an entity is escaped again, and "<", ">" and quotation marks pass unchanged. The
// result is sized to fit, so there is no length limit.
std::string escapeAmpersands(std::string_view source, char character = '&',
                             std::string_view replacement = "&amp;");

}  // namespace mivuno::fling
