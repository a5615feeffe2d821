/*
 * Runs the socket layer against the system's own loopback: address parsing, datagram and stream
 * receives, connect outcomes, a shutdown from another thread and socket options. The listeners and
 * receivers bound here take port 0 and ask localPort for the number they were given, so no test
 * depends on a certain port being free. The TCP tests hold an IgnoreSigpipe for their whole
 * length, because writing to a closed connection could otherwise end the process.
 */
#include "platform/net.h"
#include "wait_until.h"

#include "full_listener.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

using namespace mivuno::platform;
namespace testkit = mivuno::testkit;

namespace {

// A listener on a port the system picks, living as long as the object. The checks are EXPECT
// because GoogleTest's ASSERT macros return from the function and cannot be used in a constructor;
// a failed setup is recorded and the test goes on.
struct Loopback {
    Socket listener = tcpSocket();
    std::uint16_t port = 0;
    Loopback() {
        EXPECT_TRUE(bindTo(listener, "127.0.0.1", 0));
        EXPECT_TRUE(listenOn(listener, 4));
        port = localPort(listener);
    }
};

}  // namespace

TEST(Net, Ipv4ParseAndFormat) {
    // The round trip catches a byte order mistake made in one direction only.
    EXPECT_EQ(formatIpv4(*parseIpv4("192.168.1.7")), "192.168.1.7");
    EXPECT_FALSE(parseIpv4(""));
    EXPECT_FALSE(parseIpv4("1.2.3"));
    EXPECT_FALSE(parseIpv4("256.1.1.1"));
    EXPECT_FALSE(parseIpv4("1.2.3.4.5.6.7.8.9"));
}

TEST(Net, DatagramLargerThanBufferIsAFailedReceive) {
    IgnoreSigpipe ignoreSigpipe;
    Socket rx = udpSocket();
    ASSERT_TRUE(bindTo(rx, "127.0.0.1", 0));
    ASSERT_TRUE(setReceiveTimeout(rx, 2000));
    Socket tx = udpSocket();
    // One byte more than the 1024-byte buffer below, so the two sends sit on either side of the
    // limit.
    std::string big(1025, 'x');
    ASSERT_TRUE(sendDatagram(tx, big.data(), big.size(), "127.0.0.1", localPort(rx)));
    ASSERT_TRUE(sendDatagram(tx, big.data(), 1024, "127.0.0.1", localPort(rx)));
    char buf[1024];
    EXPECT_EQ(receiveDatagram(rx, buf, sizeof buf).status, IoStatus::truncated);
    // The rest of the oversized datagram is dropped with it, so this receive gets the second
    // datagram and not a leftover byte.
    IoResult r = receiveDatagram(rx, buf, sizeof buf);
    EXPECT_EQ(r.status, IoStatus::ok);
    EXPECT_EQ(r.bytes, 1024u);
}

TEST(Net, ReceiveTimeoutAndClosedPeer) {
    IgnoreSigpipe ignoreSigpipe;
    Loopback server;
    Socket client = tcpSocket();
    ASSERT_TRUE(connectTo(client, "127.0.0.1", server.port, 1000));
    Socket peer = acceptFrom(server.listener);
    ASSERT_TRUE(peer.valid());
    ASSERT_TRUE(setReceiveTimeout(client, 100));
    char buf[16];
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(receiveSome(client, buf, sizeof buf).status, IoStatus::timeout);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    peer.close();
    EXPECT_EQ(receiveSome(client, buf, sizeof buf).status, IoStatus::closed);
}

TEST(Net, SendIntoClosedConnectionDoesNotRaiseSigpipe) {
    IgnoreSigpipe ignoreSigpipe;
    Loopback server;
    Socket client = tcpSocket();
    ASSERT_TRUE(connectTo(client, "127.0.0.1", server.port, 1000));
    acceptFrom(server.listener).close();
    std::string chunk(65536, 'y');
    IoStatus last = IoStatus::ok;
    // The first send may still succeed, as the system only queues the bytes; the peer's reset then
    // makes a later one fail. Hence the loop, bounded at 50 chunks.
    for (int i = 0; i < 50 && last == IoStatus::ok; ++i) last = sendAll(client, chunk).status;
    EXPECT_EQ(last, IoStatus::closed);  // and the process is still alive
}

TEST(Net, ConnectRefusedAndShutdownWakesBlockedReceive) {
    IgnoreSigpipe ignoreSigpipe;
    std::uint16_t unused;
    {
        Loopback gone;
        // The port is noted while the listener lives. Leaving the block closes it, so connecting
        // there is refused.
        unused = gone.port;
    }
    Socket refused = tcpSocket();
    EXPECT_EQ(connectTo(refused, "127.0.0.1", unused, 1000).error, ConnectError::refused);
    Socket blocking = tcpSocket();
    // A time-out of -1 has to report the refusal just as a positive one does.
    EXPECT_EQ(connectTo(blocking, "127.0.0.1", unused, -1).error, ConnectError::refused);
    Socket empty = tcpSocket();
    EXPECT_EQ(connectTo(empty, "", 80, 1000).error, ConnectError::other);
    const testkit::FullListener full;
    Socket waiting = tcpSocket();
    EXPECT_EQ(connectTo(waiting, "127.0.0.1", full.port(), 200).error, ConnectError::timedOut);

    Loopback server;
    Socket client = tcpSocket();
    ASSERT_TRUE(connectTo(client, "127.0.0.1", server.port, 1000));
    Socket peer = acceptFrom(server.listener);
    std::atomic<bool> woke{false};
    std::atomic<int> waiterId{0};
    // No receive time-out is set on client and peer stays open, so the shutdown below is what ends
    // this receive.
    std::thread waiter([&] {
        waiterId = mivuno::testkit::kernelThreadId();
        char buf[8];
        receiveSome(client, buf, sizeof buf);
        woke = true;
    });
    // Shut down once the waiter is blocked in its receive.
    EXPECT_TRUE(
        mivuno::testkit::waitUntil([&] { return mivuno::testkit::threadAsleep(waiterId.load()); }, 5000));
    // Shutting down before the receive began would make it return at once and prove nothing about
    // waking it. The wait above is an EXPECT because returning early would destroy a joinable
    // thread, which terminates the process.
    client.shutdownBoth();
    waiter.join();
    EXPECT_TRUE(woke);
}

// The local address a datagram arrived at is the one its sender sent to: every 127.x.y.z is ours on loopback,
// so a socket bound to any address tells them apart.
TEST(Net, DatagramCarriesTheLocalAddressItCameTo) {
    Socket receiver = udpSocket();
    ASSERT_TRUE(bindTo(receiver, "0.0.0.0", 0));
    ASSERT_TRUE(enableLocalAddressInfo(receiver));
    ASSERT_TRUE(setReceiveTimeout(receiver, 2000));
    const std::uint16_t port = localPort(receiver);
    Socket sender = udpSocket();
    // Binding fixes the source address, which routing would otherwise choose, so fromIp is known
    // for each target.
    ASSERT_TRUE(bindTo(sender, "127.0.0.1", 0));
    for (const char* to : {"127.0.0.1", "127.0.0.2", "127.3.4.5"}) {
        ASSERT_TRUE(sendDatagram(sender, "hi", 2, to, port));
        char buffer[8];
        DatagramAddresses at;
        const IoResult got = receiveDatagramAt(receiver, buffer, sizeof buffer, at);
        ASSERT_TRUE(got.ok()) << to;
        EXPECT_EQ(got.bytes, 2u);
        EXPECT_EQ(at.fromIp, "127.0.0.1");
        EXPECT_EQ(at.fromPort, localPort(sender));
        EXPECT_EQ(at.localIp, to);
        // The system numbers interfaces from 1, so 0 would mean that nothing was filled in.
        EXPECT_GT(at.interfaceIndex, 0);
    }
    // Without the option the addresses of the sender still come, the local one stays empty.
    Socket plain = udpSocket();
    ASSERT_TRUE(bindTo(plain, "127.0.0.1", 0));
    ASSERT_TRUE(setReceiveTimeout(plain, 2000));
    ASSERT_TRUE(sendDatagram(sender, "0123456789", 10, "127.0.0.1", localPort(plain)));
    char small[4];
    DatagramAddresses at;
    // Ten bytes into a buffer of four: the receive reports truncation and still fills in the
    // sender.
    EXPECT_EQ(receiveDatagramAt(plain, small, sizeof small, at).status, IoStatus::truncated);
    EXPECT_EQ(at.fromIp, "127.0.0.1");
    EXPECT_EQ(at.localIp, "");
}

// The request is capped by the system, never refused, and what is granted is read back.
TEST(Net, ReceiveBufferIsRaisedWithinTheSystemLimit) {
    Socket socket = udpSocket();
    const auto granted = raiseReceiveBuffer(socket, 1 << 30);
    ASSERT_TRUE(granted);
    // That default doubled is 425984, well above the 262144 asked for here.
    EXPECT_GE(*granted, 256 * 1024);  // rmem_max's smallest common value, 212992, doubled by the system
    EXPECT_LT(*granted, 1 << 30);     // capped, not forced
    EXPECT_FALSE(setMulticastInterface(socket, "not an address"));
    EXPECT_TRUE(setMulticastInterface(socket, "127.0.0.1"));
}
