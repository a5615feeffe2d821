// Local address filtering and the /24 pick, over address lists of our own.
#include "server/local_addresses.h"

#include <gtest/gtest.h>

using namespace mivuno::server;

TEST(LocalAddresses, FilterKeepsTheSystemOrderAndDropsUnreachable) {
    EXPECT_EQ(filterLocalAddresses({"192.168.1.7", "10.0.0.5"}),
              (LocalAddressList{"192.168.1.7", "10.0.0.5"}));
    EXPECT_EQ(filterLocalAddresses({"0.0.0.0", "169.254.10.20", "127.0.0.1", "127.0.0.2", "169.253.1.1", "",
                                    "300.1.1.1", "10.0.0.5"}),
              (LocalAddressList{"127.0.0.2", "169.253.1.1", "10.0.0.5"}));
    EXPECT_TRUE(filterLocalAddresses({}).empty());
}

TEST(LocalAddresses, PickTakesTheFirstOnTheDevicesSlash24) {
    const LocalAddressList list{"192.168.1.7", "10.0.0.5", "10.0.0.77", "10.1.2.3"};
    struct Case {
        const char* device;
        int result;
        const char* picked;  // what deviceSubnetAddress holds afterwards
    };
    const Case cases[] = {
        {"10.0.0.20", 1, "10.0.0.5"},                                       // two on the /24: the earlier one
        {"192.168.1.50", 1, "192.168.1.7"}, {"192.168.2.9", 0, "earlier"},  // no match: left as it was
        {"10.1.9.9", 0, "earlier"},  // the /24 test ignores the real netmask
        {"not an address", 0, "earlier"},   {"255.255.255.255", 0, "earlier"},
    };
    for (const Case& c : cases) {
        std::string subnet = "earlier";
        EXPECT_EQ(pickSubnetAddress(c.device, list, subnet), c.result) << c.device;
        EXPECT_EQ(subnet, c.picked) << c.device;
    }
    std::string empty;
    EXPECT_EQ(pickSubnetAddress("192.168.2.9", list, empty), 0);
    EXPECT_EQ(empty, "");
}
