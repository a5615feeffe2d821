// One row of the address list: a channel's name and its stream address, both ANSI (code page 936) text.
#pragma once

#include <string>

namespace mivuno::addrlist {

struct ListRow {
    std::string name;
    std::string address;

    bool operator==(const ListRow&) const = default;
};

}  // namespace mivuno::addrlist
