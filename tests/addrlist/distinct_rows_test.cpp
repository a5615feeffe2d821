/*
 * Checks the row de-duplication, which keeps the first row of each address and sorts by name,
 * against a plain linked-list version of the same rules. A table of hand-written results is run
 * through both, so the reference is itself checked before random lists are compared with it. The
 * last tests cover clearing and the rewrite of a whole row list in chunks. The order among equal
 * names is part of what is checked, so a stable sort by name would fail.
 */
#include "addrlist/distinct_rows.h"
#include "addrlist/dedupe.h"
#include "addrlist/vector_row_list.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <random>

using namespace mivuno::addrlist;
using mivuno::addrlist::testing::A;

namespace {

using Rows = std::vector<ListRow>;

// The reference the order is checked against: a singly linked list in name order, every new row compared
// with every one held, the address bytes from the last towards the first.
Rows linkedListDedupe(const Rows& in) {
    std::list<ListRow> held;
    for (const ListRow& row : in) {
        bool seen = false;
        for (const ListRow& k : held) {
            // Addresses of different length cannot be equal, and equal lengths let one index serve
            // both strings below.
            if (k.address.size() != row.address.size()) continue;
            std::size_t i = row.address.size();
            while (i > 0 && k.address[i - 1] == row.address[i - 1]) --i;
            // The index reaches 0 only when every byte matched. For two empty addresses it starts
            // there, so they count as equal.
            if (i == 0) {
                seen = true;
                break;
            }
        }
        if (seen) continue;
        if (held.empty()) {
            held.push_back(row);
        } else if (std::strcmp(held.front().name.c_str(), row.name.c_str()) > 0) {
            // Only a strictly smaller name goes in front; a name equal to the first one is placed
            // after it.
            held.push_front(row);
        } else {
            // The search starts at the second row and stops at the first name not below the new
            // one. So B1, B2, B3 ends as B1, B3, B2: B3 skips B1 and lands before B2. Once A3
            // leads, B4 lands before B1 instead. The list is not empty here, so the second
            // position exists.
            auto at = std::next(held.begin());
            while (at != held.end() && std::strcmp(at->name.c_str(), row.name.c_str()) < 0) ++at;
            held.insert(at, row);
        }
    }
    return Rows(held.begin(), held.end());
}

Rows keep(const Rows& in) {
    DistinctRows distinct;
    for (const ListRow& r : in) distinct.addRow(r.name, r.address);
    return distinct.takeRows();
}

struct KeepCase {
    const char* what;
    Rows in, out;
};

TEST(DistinctRows, Table) {
    // The row "a second run" takes the result of an earlier row as its input and gets another
    // order, so repeating the de-duplication keeps the same rows but may reorder equal names.
    const KeepCase cases[] = {
        {"an empty list", {}, {}},
        {"the first row of an address stays", {{"x", "u"}, {"y", "u"}}, {{"x", "u"}}},
        {"addresses are compared byte for byte",
         {{"a", "http://h/A"}, {"b", "http://h/a"}, {"c", "http://h/a/"}},
         {{"a", "http://h/A"}, {"b", "http://h/a"}, {"c", "http://h/a/"}}},
        {"only the first empty address stays", {{"b", ""}, {"a", ""}, {"c", "u"}}, {{"b", ""}, {"c", "u"}}},
        {"names in byte order",
         {{"CCTV2", "2"}, {"CCTV10", "10"}, {"CCTV1", "1"}},
         {{"CCTV1", "1"}, {"CCTV10", "10"}, {"CCTV2", "2"}}},
        {"ASCII names before Chinese ones", {{A("湖南"), "h"}, {"zz", "z"}}, {{"zz", "z"}, {A("湖南"), "h"}}},
        {"equal names: B1, B2, A3, B4",
         {{"B", "1"}, {"B", "2"}, {"A", "3"}, {"B", "4"}},
         {{"A", "3"}, {"B", "4"}, {"B", "1"}, {"B", "2"}}},
        {"equal names: B1, B2, B3",
         {{"B", "1"}, {"B", "2"}, {"B", "3"}},
         {{"B", "1"}, {"B", "3"}, {"B", "2"}}},
        {"a second run: A3, B4, B1, B2",
         {{"A", "3"}, {"B", "4"}, {"B", "1"}, {"B", "2"}},
         {{"A", "3"}, {"B", "2"}, {"B", "1"}, {"B", "4"}}},
        {"long names and addresses stay whole",
         {{std::string(300, 'n'), std::string(5000, 'u')}},
         {{std::string(300, 'n'), std::string(5000, 'u')}}},
    };
    for (const KeepCase& c : cases) {
        EXPECT_EQ(keep(c.in), c.out) << c.what;
        EXPECT_EQ(linkedListDedupe(c.in), c.out) << c.what << " (reference)";
    }
}

TEST(DistinctRows, MatchesTheLinkedListOnRandomLists) {
    // The fixed seed gives the same lists on every run, so a failing round can be repeated.
    std::mt19937 rng(20240611);
    // "B" is listed twice to make equal names more frequent. The empty name and names that begin
    // other names test the ends of the comparison.
    const char* names[] = {"", "A", "B", "B", "CCTV1", "CCTV10", "CCTV2", "\xBA\xFE", "\xBA\xFE\xC4\xCF",
                           "a"};
    for (int round = 0; round < 400; ++round) {
        Rows in;
        int n = static_cast<int>(rng() % 60);
        // At least 1, since it is the divisor when addresses are drawn below.
        int addresses = 1 + static_cast<int>(rng() % 40);
        for (int i = 0; i < n; ++i)
            in.push_back({names[rng() % std::size(names)], "u" + std::to_string(rng() % addresses)});
        ASSERT_EQ(keep(in), linkedListDedupe(in)) << "round " << round;
    }
}

TEST(DistinctRows, ClearLeavesNothing) {
    DistinctRows distinct;
    EXPECT_TRUE(distinct.addRow("a", "u"));
    EXPECT_FALSE(distinct.addRow("b", "u"));
    distinct.clear();
    EXPECT_EQ(distinct.size(), 0u);
    // The address refused above is accepted now, so clear() has to forget the addresses as well as
    // the rows.
    EXPECT_TRUE(distinct.addRow("b", "u"));
    EXPECT_EQ(distinct.takeRows(), (Rows{{"b", "u"}}));
}

TEST(DedupeThread, RewritesTheListInChunks) {
    Rows in;
    // Addresses repeat from i = 300 on, under another name: u0 comes first with n0, then with n4.
    // 300 rows remain.
    for (int i = 0; i < 1000; ++i)
        in.push_back({"n" + std::to_string(i % 37), "u" + std::to_string(i % 300)});
    VectorRowList list(in);
    // 1000 is 142 chunks of 7 and 6 rows over, so a short last chunk is covered too.
    dedupeThread(list, 7);
    EXPECT_EQ(list.rows(), linkedListDedupe(in));
    VectorRowList empty;
    dedupeThread(empty, 7);
    EXPECT_EQ(empty.count(), 0);
}

}  // namespace
