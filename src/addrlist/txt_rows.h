// The TXT list format: one row per line, the name, a comma and the address.
#pragma once

#include "addrlist/list_row.h"

#include <optional>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// The rows of a decoded TXT text, in its order. Only the first comma of a line separates; a line without a
// comma (blank, a header) is passed over. nullopt when the text holds no comma at all.
std::optional<std::vector<ListRow>> parseTxtRows(std::string_view text);

}  // namespace mivuno::addrlist
