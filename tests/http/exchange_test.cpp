#include "http/exchange.h"

#include "scripted_peer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace mivuno::http {
namespace {

using testing::PeerConnection;
using testing::ScriptedPeer;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequest = "POST /ctl HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const ExchangeOptions kQuick{1000, 1000, {}};

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// Answers every request on the connection with reply, until the client closes.
testing::Script answerEach(std::string reply) {
    return [reply](PeerConnection& c) {
        for (int i = 0; i < 10 && c.readRequest(); ++i) c.send(reply);
    };
}

TEST(Exchange, HowAnExchangeEnds) {
    const std::string fault =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\nContent-Length: 45\r\n\r\n"
        "<s:Fault><errorCode>718</errorCode></s:Fault>";
    struct Case {
        const char* name;
        testing::Script script;
        Ending ending;
        int status;
        std::string body;
        bool reusable;
    } cases[] = {
        {"replyInOnePiece", answerEach(std::string(kOk)), Ending::complete, 200, "ok", true},
        {"replyInPieces",
         [](PeerConnection& c) {
             if (!c.readRequest()) return;
             for (std::string_view piece : {"HTTP/1.1 200 OK\r\nTransfer-",
                                            "Encoding: chunked\r\n\r\n3\r\nab", "c\r\n0\r\n", "\r\n"}) {
                 c.send(piece);
                 c.pause(20);
             }
             c.readRequest();  // holds the connection while the client looks at it
         },
         Ending::complete, 200, "abc", true},
        {"faultKeepsStatusAndBody", answerEach(fault), Ending::complete, 500,
         "<s:Fault><errorCode>718</errorCode></s:Fault>", true},
        {"toTheClose",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send("HTTP/1.0 200 OK\r\n\r\nuntil the close");
         },
         Ending::complete, 200, "until the close", false},
        {"closedBeforeReply", [](PeerConnection& c) { c.readRequest(); }, Ending::closedBeforeReply, 0, "",
         false},
        {"closedMidReply",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf");
         },
         Ending::closedMidReply, 200, "half", false},
        {"badReply",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send("SSH-2.0-OpenSSH_9.2\r\n\r\n");
             c.readRequest();
         },
         Ending::badReply, 0, "", false},
        {"bytesAfterTheReply",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send(std::string(kOk) + "HTTP/1.1 200 OK\r\n");
             c.readRequest();
         },
         Ending::complete, 200, "ok", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        Connection connection("127.0.0.1", peer.port());
        const Outcome got = connection.exchange(kRequest, kQuick);
        EXPECT_EQ(got.ending, c.ending) << endingName(got.ending);
        EXPECT_EQ(got.reply.status, c.status);
        EXPECT_EQ(got.reply.body, c.body);
        EXPECT_EQ(got.reusable, c.reusable);
        EXPECT_EQ(connection.isOpen(), c.reusable);
        EXPECT_FALSE(got.resent);
        ASSERT_EQ(peer.requests().size(), 1u);
        EXPECT_EQ(peer.requests()[0], kRequest);
    }
}

TEST(Exchange, FaultHeaderAndStatusForTheCaller) {
    ScriptedPeer peer(answerEach(
        "HTTP/1.1 500 Internal Server Error\r\nCONTENT-TYPE: text/xml\r\nContent-Length: 3\r\n\r\n<f>"));
    Connection connection("127.0.0.1", peer.port());
    const Outcome got = connection.exchange(kRequest, kQuick);
    ASSERT_TRUE(got.complete());
    EXPECT_EQ(got.reply.status, 500);
    EXPECT_EQ(got.reply.header("Content-Type"), "text/xml");
    EXPECT_EQ(got.reply.body, "<f>");
}

TEST(Exchange, SilentPeerEndsAtTheDeadline) {
    ScriptedPeer peer([](PeerConnection& c) {
        c.readRequest();
        c.readRequest();  // waits for a request that does not come, up to 3 s
    });
    Connection connection("127.0.0.1", peer.port());
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {1000, 300, {}});
    EXPECT_EQ(got.ending, Ending::timedOut) << endingName(got.ending);
    EXPECT_GE(since(start).count(), 290);
    EXPECT_LT(since(start).count(), 2000);
    EXPECT_FALSE(connection.isOpen());
}

TEST(Exchange, TricklingPeerEndsAtTheDeadline) {
    ScriptedPeer peer([](PeerConnection& c) {
        if (!c.readRequest()) return;
        c.send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n");
        for (int i = 0; i < 100; ++i) {
            c.send("x");
            c.pause(20);
        }
    });
    Connection connection("127.0.0.1", peer.port());
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {1000, 300, {}});
    EXPECT_EQ(got.ending, Ending::timedOut) << endingName(got.ending);
    EXPECT_LT(since(start).count(), 1000);
    EXPECT_EQ(got.reply.status, 200);
}

TEST(Exchange, StopEndsAWaitAtOnce) {
    ScriptedPeer peer([](PeerConnection& c) {
        c.readRequest();
        c.readRequest();
    });
    platform::StopSignal stop;
    Connection connection("127.0.0.1", peer.port(), &stop);
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {30000, 30000, {}});
    stopper.join();
    EXPECT_EQ(got.ending, Ending::stopped) << endingName(got.ending);
    EXPECT_LT(since(start).count(), 2000);
    // A stopped signal ends every later exchange before it starts.
    EXPECT_EQ(connection.exchange(kRequest, kQuick).ending, Ending::stopped);
    EXPECT_EQ(peer.requests().size(), 1u);
}

TEST(Exchange, NoPeer) {
    std::uint16_t closedPort;
    {
        platform::Socket s = platform::tcpSocket();
        platform::bindTo(s, "127.0.0.1", 0);
        closedPort = platform::localPort(s);
    }
    Connection refused("127.0.0.1", closedPort);
    EXPECT_EQ(refused.exchange(kRequest, kQuick).ending, Ending::connectFailed);
    Connection noAddress("", 80);
    EXPECT_EQ(noAddress.exchange(kRequest, kQuick).ending, Ending::connectFailed);
    EXPECT_EQ(noAddress.connect(100), ConnectStatus::failed);
}

TEST(Exchange, KeptConnectionCarriesTheNextRequest) {
    ScriptedPeer peer(answerEach(std::string(kOk)));
    Connection connection("127.0.0.1", peer.port());
    for (int i = 0; i < 3; ++i) {
        const Outcome got = connection.exchange(kRequest, kQuick);
        EXPECT_TRUE(got.complete());
        EXPECT_TRUE(got.reusable);
        EXPECT_FALSE(got.resent);
    }
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(peer.requests().size(), 3u);
}

TEST(Exchange, ReplyThatSaysCloseTakesANewConnection) {
    ScriptedPeer peer([](PeerConnection& c) {
        if (c.readRequest()) c.send("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok");
    });
    Connection connection("127.0.0.1", peer.port());
    for (int i = 0; i < 2; ++i) {
        const Outcome got = connection.exchange(kRequest, kQuick);
        EXPECT_TRUE(got.complete());
        EXPECT_FALSE(got.reusable);
        EXPECT_FALSE(got.resent);
    }
    EXPECT_EQ(peer.connections(), 2);
}

// The peer keeps the connection after its reply, then closes it while it lies idle (or as the next request
// arrives): the request is sent once more on a new connection.
TEST(Exchange, ClosedKeptConnectionIsResentOnce) {
    struct Case {
        const char* name;
        testing::Script script;
        int idleMs;
    } cases[] = {
        {"closedWhileIdle",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send(kOk);
             if (c.index() == 1)
                 c.pause(50);  // then closes, while the client waits before its next request
             else
                 c.readRequest();
         },
         150},
        {"closedUnderTheRequest",
         [](PeerConnection& c) {
             if (c.readRequest()) c.send(kOk);
             c.readRequest();  // on the first connection: takes the next request and closes without a word
         },
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPeer peer(c.script);
        Connection connection("127.0.0.1", peer.port());
        const Outcome first = connection.exchange(kRequest, kQuick);
        ASSERT_TRUE(first.reusable);
        std::this_thread::sleep_for(std::chrono::milliseconds(c.idleMs));
        const Outcome second = connection.exchange(kRequest, kQuick);
        EXPECT_EQ(second.ending, Ending::complete) << endingName(second.ending);
        EXPECT_TRUE(second.resent);
        EXPECT_EQ(second.reply.body, "ok");
        EXPECT_EQ(peer.connections(), 2);
    }
}

// A fresh connection that the peer closes is not tried again: the peer saw the request.
TEST(Exchange, FreshConnectionIsNotResent) {
    ScriptedPeer peer([](PeerConnection& c) { c.readRequest(); });
    Connection connection("127.0.0.1", peer.port());
    const Outcome got = connection.exchange(kRequest, kQuick);
    EXPECT_EQ(got.ending, Ending::closedBeforeReply);
    EXPECT_FALSE(got.resent);
    EXPECT_EQ(peer.connections(), 1);
}

}  // namespace
}  // namespace mivuno::http
