// The rows a de-duplication keeps: the first row of each address, ordered by name, with the tie order the
// list has always had for equal names.
#pragma once

#include "addrlist/list_row.h"

#include <cstdint>
#include <vector>

namespace mivuno::addrlist {

// Rows are kept in ascending byte order of their names (bytes compared as unsigned). For equal names: while
// no kept row has a smaller name, a new row goes right after the first row of its name; once one has, a new
// row goes before every row of its name. So B1, B2, A3, B4 (names B, B, A, B) come out A3, B4, B1, B2, and
// B1, B2, B3 come out B1, B3, B2. Addresses are compared byte for byte; two empty addresses are equal.
class KeptRows {
  public:
    // Keeps the row unless its address is kept already; true when it was kept.
    bool keepRow(std::string name, std::string address);
    std::size_t size() const { return rows_.size(); }
    // The kept rows in their order; afterwards nothing is kept.
    std::vector<ListRow> takeKeptRows();
    // Drops every kept row.
    void releaseKeptRows();

  private:
    void growIndex(std::size_t slots);

    std::vector<ListRow> rows_;          // in the order kept
    std::vector<std::uint64_t> hashes_;  // of each kept row's address
    // Open-addressing index on the addresses: 0 is a free slot, k the kept row k - 1. Never more than half
    // full.
    std::vector<std::uint32_t> slots_;
};

}  // namespace mivuno::addrlist
