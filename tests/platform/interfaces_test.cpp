// The interface list inside this test's own network namespace (scripts/netns-run: lo up with multicast on),
// where the test adds a veth pair whose addresses and flags it chooses.
#include "platform/interfaces.h"

#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

using namespace mivuno::platform;
using mivuno::testkit::ChildProcess;

namespace {

using Row = std::tuple<std::string, std::string, std::string, bool, bool, bool>;

Row rowOf(const Ipv4Interface& i) {
    return {i.name, i.address, i.netmask, i.up, i.multicast, i.loopback};
}

int runTool(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    if (!child.started()) return -1;
    return child.wait(5000).value_or(-1);
}

}  // namespace

TEST(Interfaces, ListsEveryIpv4AddressWithItsInterfaceNameMaskAndFlags) {
    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
        {"ip", "link", "set", "v0", "multicast", "off"},
        {"ip", "link", "set", "v0", "up"},
        {"ip", "addr", "add", "10.9.8.7/24", "dev", "v0"},
        {"ip", "addr", "add", "10.9.9.1/28", "dev", "v0"},
        {"ip", "link", "set", "v1", "multicast", "on"},
        {"ip", "addr", "add", "172.16.5.1/16", "dev", "v1"},  // v1 stays down
    };
    for (const auto& argv : setup) ASSERT_EQ(runTool(argv), 0) << argv[2] << " " << argv[3] << " " << argv[4];

    const auto list = listIpv4Interfaces();
    ASSERT_TRUE(list);
    std::vector<Row> rows;
    for (const Ipv4Interface& i : *list) rows.push_back(rowOf(i));
    // Which of the pair the system numbers first is its choice; the addresses of one interface keep their
    // order.
    std::stable_sort(rows.begin(), rows.end(),
                     [](const Row& a, const Row& b) { return std::get<0>(a) < std::get<0>(b); });
    const std::vector<Row> expected = {
        {"lo", "127.0.0.1", "255.0.0.0", true, true, true},
        {"v0", "10.9.8.7", "255.255.255.0", true, false, false},
        {"v0", "10.9.9.1", "255.255.255.240", true, false, false},
        {"v1", "172.16.5.1", "255.255.0.0", false, true, false},
    };
    EXPECT_EQ(rows, expected);
}
