/*
 * Cuts each line at its first comma and copies both sides untrimmed, so "A, b,c" gives "A" and "
 * b,c"; '#' and "#genre#" have no special meaning here.
 */
#include "addrlist/txt_rows.h"

#include "addrlist/list_lines.h"

namespace mivuno::addrlist {

std::optional<std::vector<ListRow>> parseTxtRows(std::string_view text) {
    if (text.find(',') == std::string_view::npos) return std::nullopt;
    std::vector<ListRow> rows;
    ListLines lines(text);
    std::string_view line;
    while (lines.next(line)) {
        auto comma = line.find(',');
        if (comma == std::string_view::npos) continue;
        rows.push_back({std::string(line.substr(0, comma)), std::string(line.substr(comma + 1))});
    }
    return rows;
}

}  // namespace mivuno::addrlist
