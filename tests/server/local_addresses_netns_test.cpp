// The system's own addresses, read inside this binary's private network namespace (scripts/netns-run), where
// the test gives the interfaces addresses of its own: the enumeration lists exactly the reachable ones, in
// the system's order.
#include "server/local_addresses.h"

#include "test_support.h"

#include <gtest/gtest.h>

using namespace mivuno::server;
using namespace server_test;

TEST(LocalAddressesInANamespace, EnumerationListsTheReachableAddressesInOrder) {
    LocalAddressList list{"stale"};
    ASSERT_EQ(enumerateLocalAddresses(list), 0);
    EXPECT_TRUE(list.empty()) << list.front();  // only lo's 127.0.0.1 so far, which is left out

    const std::vector<std::vector<std::string>> setup = {
        {"ip", "link", "add", "v0", "type", "veth", "peer", "name", "v1"},
        {"ip", "link", "set", "v0", "up"},
        {"ip", "addr", "add", "192.168.1.7/24", "dev", "v0"},
        {"ip", "addr", "add", "169.254.10.20/16", "dev", "v0"},
        {"ip", "addr", "add", "10.0.0.5/24", "dev", "v0"},
        {"ip", "addr", "add", "127.0.0.2/8", "dev", "lo"},
    };
    for (const auto& argv : setup)
        ASSERT_EQ(run(argv).status, 0) << argv[1] << " " << argv[2] << " " << argv[3];
    list = {"stale"};
    ASSERT_EQ(enumerateLocalAddresses(list), 0);
    EXPECT_EQ(list, (LocalAddressList{"127.0.0.2", "192.168.1.7", "10.0.0.5"}));
}
