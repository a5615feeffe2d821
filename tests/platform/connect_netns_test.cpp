// Connect outcomes that need routes the test chooses, inside this test's own network namespace
// (scripts/netns-run: only lo is up, so no other address has a route).
#include "platform/net.h"

#include "child_process.h"

#include <gtest/gtest.h>

using namespace mivuno::platform;
using mivuno::testkit::ChildProcess;

TEST(ConnectOutcome, AnAddressWithoutARouteIsUnreachable) {
    ChildProcess route({"ip", "route", "add", "unreachable", "10.3.0.0/16"});
    ASSERT_TRUE(route.started());
    ASSERT_EQ(route.wait(5000).value_or(-1), 0);
    IgnoreSigpipe ignoreSigpipe;
    for (const char* ip : {"10.2.0.1", "10.3.0.1"}) {  // no route at all; a route that says unreachable
        Socket socket = tcpSocket();
        EXPECT_EQ(connectTo(socket, ip, 80, 2000).error, ConnectError::unreachable) << ip;
    }
}
