#include "platform/listener.h"

#include <gtest/gtest.h>

using namespace mivuno::platform;

TEST(Listener, AcceptsTimesOutAndFailsOnceShutDown) {
    IgnoreSigpipe ignoreSigpipe;
    ListeningSocket listening = listenTcp("127.0.0.1", 0, 100);
    ASSERT_TRUE(listening.ok());
    ASSERT_NE(listening.port, 0);
    EXPECT_EQ(localPort(listening.socket), listening.port);

    // Nobody connects: the accept gives up after its time-out and says so.
    AcceptedConnection none = acceptConnection(listening.socket);
    EXPECT_EQ(none.status, AcceptStatus::timeout);
    EXPECT_FALSE(none.socket.valid());

    Socket client = tcpSocket();
    ASSERT_TRUE(connectTo(client, "127.0.0.1", listening.port, 2000));
    AcceptedConnection got = acceptConnection(listening.socket);
    EXPECT_EQ(got.status, AcceptStatus::accepted);
    EXPECT_TRUE(got.socket.valid());
    EXPECT_EQ(got.peerIp, "127.0.0.1");

    // A listener shut down from another thread (a stop) makes the accept fail rather than wait.
    listening.socket.shutdownBoth();
    EXPECT_EQ(acceptConnection(listening.socket).status, AcceptStatus::failed);
}

TEST(Listener, RefusesAnAddressItCannotBind) {
    IgnoreSigpipe ignoreSigpipe;
    EXPECT_FALSE(listenTcp("1.2.3", 0, 0).ok());
    ListeningSocket first = listenTcp("127.0.0.1", 0, 0);
    ASSERT_TRUE(first.ok());
    // The port is taken by a listener already.
    ListeningSocket second = listenTcp("127.0.0.1", first.port, 0);
    EXPECT_FALSE(second.ok());
    EXPECT_EQ(second.port, 0);
}
