// The eight channels the address list shows when there is no list file.
#pragma once

#include "addrlist/channel.h"

#include <vector>

namespace mivuno::addrlist {

// The built-in channels in table order, as ANSI rows.
std::vector<Channel> builtinChannels();

}  // namespace mivuno::addrlist
