// The M3U8 playlist format as far as the address list reads it: #EXTINF entries and their address lines.
#pragma once

#include "addrlist/list_row.h"

#include <string_view>
#include <vector>

namespace mivuno::addrlist {

struct M3u8Rows {
    bool headOk = false;  // the text begins with "#EXTM3U"
    std::vector<ListRow> rows;
};

// The rows of a decoded M3U8 text. An entry is a line that begins with "#EXTINF"; its name is the text after
// the first comma of that line outside double quotes (empty when there is none), its address the first later
// line that is neither blank nor begins with '#', whatever its scheme. An entry that reaches the next
// "#EXTINF" or the end without such a line adds no row. The rows come whatever the head; headOk tells the
// caller whether to complain about it.
M3u8Rows parseM3u8Rows(std::string_view text);

}  // namespace mivuno::addrlist
