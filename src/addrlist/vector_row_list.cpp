/*
 * Keeps the rows in a vector and raises revision_ on each insert or delete, even one that leaves
 * the rows as they were.
 */
#include "addrlist/vector_row_list.h"

#include <algorithm>
#include <iterator>

namespace mivuno::addrlist {

void VectorRowList::insertRows(int index, std::vector<Channel> rows) {
    auto at = static_cast<std::size_t>(std::clamp(index, 0, count()));
    ++revision_;
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(at), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
}

void VectorRowList::deleteAll() {
    ++revision_;
    rows_.clear();
}

bool VectorRowList::deleteAllIfUnchanged(std::uint64_t revision) {
    if (revision != revision_) return false;
    deleteAll();
    return true;
}

std::vector<Channel> VectorRowList::readRows(int first, int n) {
    int from = std::clamp(first, 0, count());
    // Limiting n by the rows left avoids overflow in first + n: with 5 rows, first 3 and a huge n,
    // to is 3 + 2.
    int to = n <= 0 ? from : from + std::min(n, count() - from);
    return std::vector<Channel>(rows_.begin() + from, rows_.begin() + to);
}

}  // namespace mivuno::addrlist
