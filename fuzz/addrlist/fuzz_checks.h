// What every row read from a list must hold, whatever the bytes: no line end inside its texts.
#pragma once

#include "addrlist/list_row.h"

#include <cstdlib>
#include <vector>

namespace mivuno::addrlist::fuzz {

inline void checkRows(const std::vector<ListRow>& rows) {
    for (const ListRow& r : rows) {
        if (r.name.find('\n') != std::string::npos || r.address.find('\n') != std::string::npos) std::abort();
        if (r.name.find('\0') != std::string::npos || r.address.find('\0') != std::string::npos) std::abort();
        if (!r.address.empty() && r.address.back() == '\r') std::abort();
    }
}

}  // namespace mivuno::addrlist::fuzz
