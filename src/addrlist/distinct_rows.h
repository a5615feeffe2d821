// The distinct rows of a de-duplication: the first row of each address, ordered by name, with a fixed tie
// order for equal names.
#pragma once

#include "addrlist/list_row.h"

#include <cstdint>
#include <vector>

namespace mivuno::addrlist {

// Rows are taken in ascending byte order of their names (bytes compared as unsigned). For equal names: while
// no row added before has a smaller name, a new row goes right after the first row of its name; once one has,
// a new row goes before every row of its name. So B1, B2, A3, B4 (names B, B, A, B) come out A3, B4, B1, B2,
// and B1, B2, B3 come out B1, B3, B2. Addresses are compared byte for byte; two empty addresses are equal.
class DistinctRows {
  public:
    // Adds the row unless a row of its address is held already; true when it was added.
    bool addRow(std::string name, std::string address);
    std::size_t size() const { return rows_.size(); }
    // The rows held, in their order; afterwards none is held.
    std::vector<ListRow> takeRows();
    // Drops every row held.
    void clear();

  private:
    void growIndex(std::size_t slots);

    std::vector<ListRow> rows_;          // in the order added
    std::vector<std::uint64_t> hashes_;  // of each added row's address
    // Open-addressing index on the addresses: 0 is a free slot, k the row added k-th (rows_[k - 1]). Never
    // more than half full.
    std::vector<std::uint32_t> slots_;
};

}  // namespace mivuno::addrlist
