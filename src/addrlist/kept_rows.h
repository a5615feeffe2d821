// The rows a de-duplication keeps: the first row of each address, ordered by name, with the tie order the
// list has always had for equal names.
#pragma once

#include "addrlist/list_row.h"

#include <deque>
#include <map>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace mivuno::addrlist {

// Rows are kept in ascending byte order of their names (bytes compared as unsigned). For equal names: while
// the smallest name of all is that name, a new row goes right after the first row of that name; otherwise it
// goes before every row of that name. So B1, B2, A3, B4 (names B, B, A, B) come out A3, B4, B1, B2, and B1,
// B2, B3 come out B1, B3, B2. Addresses are compared byte for byte; two empty addresses are equal.
class KeptRows {
  public:
    // Keeps the row unless its address is kept already; true when it was kept.
    bool keepRow(std::string name, std::string address);
    std::size_t size() const { return pool_.size(); }
    // The kept rows in their order; afterwards nothing is kept.
    std::vector<ListRow> takeKeptRows();
    // Drops every kept row.
    void releaseKeptRows();

  private:
    std::deque<ListRow> pool_;                        // every kept row; elements never move
    std::unordered_set<std::string_view> addresses_;  // views into pool_
    std::map<std::string_view, std::deque<ListRow*>> byName_;
};

}  // namespace mivuno::addrlist
