/*
 * Keeps the first row of each address in pool_ and files it under its name in byName_, whose
 * groups give the output order. Both indexes refer to the pooled rows, so these must stay in place
 * while indexed.
 */
#include "addrlist/kept_rows.h"

namespace mivuno::addrlist {

bool KeptRows::keepRow(std::string name, std::string address) {
    if (addresses_.count(address) != 0) return false;
    ListRow& row = pool_.emplace_back(ListRow{std::move(name), std::move(address)});
    addresses_.insert(row.address);
    // For C1, C2, C3, A4, C5: while C is the first name, C2 and C3 go in right behind C1 (C1, C3,
    // C2); after A4, C5 goes to the front, giving A4, C5, C1, C3, C2.
    bool smallestName = !byName_.empty() && byName_.begin()->first == std::string_view(row.name);
    std::deque<ListRow*>& group = byName_[row.name];
    if (group.empty()) {
        group.push_back(&row);
    } else if (smallestName) {
        group.insert(group.begin() + 1, &row);
    } else {
        group.push_front(&row);
    }
    return true;
}

std::vector<ListRow> KeptRows::takeKeptRows() {
    std::vector<ListRow> out;
    out.reserve(pool_.size());
    for (auto& [name, group] : byName_)
        for (ListRow* row : group) out.push_back(std::move(*row));
    // The views in both indexes point into rows that were moved out: drop them before anything else.
    byName_.clear();
    addresses_.clear();
    pool_.clear();
    return out;
}

void KeptRows::releaseKeptRows() {
    byName_.clear();
    addresses_.clear();
    pool_.clear();
}

}  // namespace mivuno::addrlist
