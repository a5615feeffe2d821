#include "addrlist/distinct_rows.h"

#include <algorithm>
#include <functional>
#include <limits>
#include <string_view>

namespace mivuno::addrlist {

bool DistinctRows::addRow(std::string name, std::string address) {
    if (slots_.empty()) growIndex(1024);
    std::uint64_t hash = std::hash<std::string_view>()(address);
    std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        std::size_t added = slots_[at] - 1;
        if (hashes_[added] == hash && rows_[added].address == address) return false;
    }
    rows_.push_back({std::move(name), std::move(address)});
    hashes_.push_back(hash);
    slots_[at] = static_cast<std::uint32_t>(rows_.size());
    if (rows_.size() * 2 > slots_.size()) growIndex(slots_.size() * 2);
    return true;
}

void DistinctRows::growIndex(std::size_t slots) {
    slots_.assign(slots, 0);
    std::size_t mask = slots - 1;
    for (std::size_t added = 0; added < rows_.size(); ++added) {
        std::size_t at = hashes_[added] & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(added + 1);
    }
}

// The order is worked out once, from the order in which the rows were added. Sorted by name and, within a
// name, by the order added (a0, a1, ... am), a name's rows stand as follows. Let s be when the first row of a
// smaller name was added, and p how many rows of this name were added before s. Rows added after s each went
// to the front of the name's rows; rows added before s went right after a0. So the name's rows end up as am
// ... ap, a0, ap-1 ... a1 (with p = 0: am ... a0).
std::vector<ListRow> DistinctRows::takeRows() {
    // The first 16 bytes of each name as two numbers that compare as the bytes do (shorter names padded with
    // zeros), and the names side by side in one block for the rest, so that most comparisons of the sort
    // touch nothing but the keys.
    struct Key {
        std::uint64_t head, next;
        std::size_t offset, length;
        std::uint32_t added;
    };
    auto bigEndian = [](std::string_view bytes) {
        std::uint64_t v = 0;
        for (std::size_t i = 0; i < 8; ++i)
            v = (v << 8) | (i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u);
        return v;
    };
    std::string names;
    std::vector<Key> keys;
    keys.reserve(rows_.size());
    for (const ListRow& r : rows_) {
        std::string_view n = r.name;
        keys.push_back({bigEndian(n), bigEndian(n.size() > 8 ? n.substr(8) : std::string_view()),
                        names.size(), n.size(), static_cast<std::uint32_t>(keys.size())});
        names += n;
    }
    auto nameOf = [&names](const Key& k) { return std::string_view(names).substr(k.offset, k.length); };
    auto sameName = [&](const Key& a, const Key& b) {
        return a.head == b.head && a.next == b.next && nameOf(a) == nameOf(b);
    };
    std::sort(keys.begin(), keys.end(), [&](const Key& a, const Key& b) {
        if (a.head != b.head) return a.head < b.head;
        if (a.next != b.next) return a.next < b.next;
        int c = nameOf(a).compare(nameOf(b));
        return c != 0 ? c < 0 : a.added < b.added;
    });
    std::uint32_t smallerAdded = std::numeric_limits<std::uint32_t>::max();  // s, for the names still to come
    for (std::size_t begin = 0; begin < keys.size();) {
        std::size_t end = begin + 1;
        while (end < keys.size() && sameName(keys[end], keys[begin])) ++end;
        std::uint32_t firstAdded = keys[begin].added;
        auto first = keys.begin() + static_cast<std::ptrdiff_t>(begin);
        auto last = keys.begin() + static_cast<std::ptrdiff_t>(end);
        auto p =
            std::partition_point(first, last, [&](const Key& k) { return k.added < smallerAdded; }) - first;
        if (p == 0) {
            std::reverse(first, last);
        } else {
            // a0 a1 .. ap-1 ap .. am  ->  am .. ap a0 ap-1 .. a1
            std::reverse(first + 1, first + p);
            std::reverse(first + p, last);
            std::rotate(first, first + p, last);
        }
        smallerAdded = std::min(smallerAdded, firstAdded);
        begin = end;
    }
    std::vector<ListRow> out;
    out.reserve(keys.size());
    for (const Key& k : keys) out.push_back(std::move(rows_[k.added]));
    clear();
    return out;
}

void DistinctRows::clear() {
    rows_.clear();
    hashes_.clear();
    slots_.clear();
}

}  // namespace mivuno::addrlist
