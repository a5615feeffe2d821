#include "http/exchange.h"

#include "full_listener.h"
#include "scripted_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::http {
namespace {

using testkit::Script;
using testkit::ScriptedServer;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kRequest = "POST /ctl HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: 0\r\n\r\n";
constexpr std::string_view kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
const ExchangeOptions kQuick{1000, 1000, {}};

std::chrono::milliseconds since(Clock::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The requests the peer recorded, in order.
std::vector<std::string> requestsOf(ScriptedServer& peer) {
    std::vector<std::string> out;
    for (const testkit::Received& r : peer.received()) out.push_back(r.bytes);
    return out;
}

// Answers one request with reply, then keeps the connection open until the client closes it (or sends
// another request).
Script answerAndHold(const std::string& reply) {
    return Script().answer(reply).readRequest();
}

TEST(Exchange, HowAnExchangeEnds) {
    const std::string fault =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\nContent-Length: 45\r\n\r\n"
        "<s:Fault><errorCode>718</errorCode></s:Fault>";
    struct Case {
        const char* name;
        Script script;
        Ending ending;
        int status;
        std::string body;
        bool reusable;
    } cases[] = {
        {"replyInOnePiece", answerAndHold(std::string(kOk)), Ending::complete, 200, "ok", true},
        {"replyInPieces",
         // The last read holds the connection while the client looks at it.
         Script()
             .readRequest()
             .send("HTTP/1.1 200 OK\r\nTransfer-")
             .pause(20)
             .send("Encoding: chunked\r\n\r\n3\r\nab")
             .pause(20)
             .send("c\r\n0\r\n")
             .pause(20)
             .send("\r\n")
             .readRequest(),
         Ending::complete, 200, "abc", true},
        {"faultKeepsStatusAndBody", answerAndHold(fault), Ending::complete, 500,
         "<s:Fault><errorCode>718</errorCode></s:Fault>", true},
        {"toTheClose", Script().answer("HTTP/1.0 200 OK\r\n\r\nuntil the close"), Ending::complete, 200,
         "until the close", false},
        {"closedBeforeReply", Script().readRequest(), Ending::closedBeforeReply, 0, "", false},
        {"closedMidReply", Script().answer("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf"),
         Ending::closedMidReply, 200, "half", false},
        {"badReply", answerAndHold("SSH-2.0-OpenSSH_9.2\r\n\r\n"), Ending::badReply, 0, "", false},
        {"bytesAfterTheReply", answerAndHold(std::string(kOk) + "HTTP/1.1 200 OK\r\n"), Ending::complete, 200,
         "ok", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer({c.script});
        Connection connection("127.0.0.1", peer.port());
        const Outcome got = connection.exchange(kRequest, kQuick);
        EXPECT_EQ(got.ending, c.ending) << endingName(got.ending);
        EXPECT_EQ(got.reply.status, c.status);
        EXPECT_EQ(got.reply.body, c.body);
        EXPECT_EQ(got.reusable, c.reusable);
        EXPECT_EQ(connection.isOpen(), c.reusable);
        EXPECT_FALSE(got.resent);
        const std::vector<std::string> requests = requestsOf(peer);
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0], kRequest);
    }
}

TEST(Exchange, FaultHeaderAndStatusForTheCaller) {
    ScriptedServer peer({answerAndHold(
        "HTTP/1.1 500 Internal Server Error\r\nCONTENT-TYPE: text/xml\r\nContent-Length: 3\r\n\r\n<f>")});
    Connection connection("127.0.0.1", peer.port());
    const Outcome got = connection.exchange(kRequest, kQuick);
    ASSERT_TRUE(got.complete());
    EXPECT_EQ(got.reply.status, 500);
    EXPECT_EQ(got.reply.header("Content-Type"), "text/xml");
    EXPECT_EQ(got.reply.body, "<f>");
}

TEST(Exchange, SilentPeerEndsAtTheDeadline) {
    ScriptedServer peer({Script().silent()});  // waits for requests that do not come, up to 3 s
    Connection connection("127.0.0.1", peer.port());
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {1000, 300, {}});
    EXPECT_EQ(got.ending, Ending::timedOut) << endingName(got.ending);
    EXPECT_GE(since(start).count(), 290);
    EXPECT_LT(since(start).count(), 2000);
    EXPECT_FALSE(connection.isOpen());
}

TEST(Exchange, TricklingPeerEndsAtTheDeadline) {
    ScriptedServer peer({Script()
                             .answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n")
                             .sendInPieces(std::string(100, 'x'), 1, 20)});
    Connection connection("127.0.0.1", peer.port());
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {1000, 300, {}});
    EXPECT_EQ(got.ending, Ending::timedOut) << endingName(got.ending);
    EXPECT_LT(since(start).count(), 1000);
    EXPECT_EQ(got.reply.status, 200);
}

TEST(Exchange, StopEndsAWaitAtOnce) {
    ScriptedServer peer({Script().silent()});
    platform::StopSignal stop;
    Connection connection("127.0.0.1", peer.port(), &stop);
    // Stopped once the request has arrived: the exchange is then waiting for its reply.
    std::thread stopper([&stop, &peer] {
        peer.waitForReceived(1, 5000);
        stop.request();
    });
    const auto start = Clock::now();
    const Outcome got = connection.exchange(kRequest, {30000, 30000, {}});
    stopper.join();
    EXPECT_EQ(got.ending, Ending::stopped) << endingName(got.ending);
    EXPECT_LT(since(start).count(), 2000);
    // A stopped signal ends every later exchange before it starts.
    EXPECT_EQ(connection.exchange(kRequest, kQuick).ending, Ending::stopped);
    EXPECT_EQ(requestsOf(peer).size(), 1u);
}

// How a connect failed is told by the system, never guessed from the time it took: a closed port refuses at
// once, a listener whose queue is full lets the connect run out of time.
TEST(Exchange, NoPeer) {
    const testkit::FullListener full;
    const struct {
        const char* what;
        std::string ip;
        std::uint16_t port;
        ConnectStatus status;
    } cases[] = {
        {"a closed port", "127.0.0.1", testkit::unusedLoopbackPort(), ConnectStatus::refused},
        {"a full queue", "127.0.0.1", full.port(), ConnectStatus::timedOut},
        {"no address", "", 80, ConnectStatus::failed},
        {"not a dotted address", "localhost", 80, ConnectStatus::failed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Connection connection(c.ip, c.port);
        const Outcome got = connection.exchange(kRequest, {300, 1000, {}});
        EXPECT_EQ(got.ending, Ending::connectFailed) << endingName(got.ending);
        EXPECT_EQ(got.connect, c.status);
        EXPECT_EQ(connection.connect(300), c.status);
        EXPECT_FALSE(connection.isOpen());
    }
}

TEST(Exchange, ReusedConnectionCarriesTheNextRequest) {
    const std::string ok(kOk);
    ScriptedServer peer({Script().answer(ok).answer(ok).answer(ok).readRequest()});
    Connection connection("127.0.0.1", peer.port());
    for (int i = 0; i < 3; ++i) {
        const Outcome got = connection.exchange(kRequest, kQuick);
        EXPECT_TRUE(got.complete());
        EXPECT_TRUE(got.reusable);
        EXPECT_FALSE(got.resent);
    }
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(requestsOf(peer).size(), 3u);
}

TEST(Exchange, ReplyThatSaysCloseTakesANewConnection) {
    // Every connection: one request, the reply, the close.
    ScriptedServer peer(
        {Script().answer("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok")});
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
TEST(Exchange, ClosedReusedConnectionIsResentOnce) {
    struct Case {
        const char* name;
        std::vector<Script> scripts;  // per connection
        bool idleUntilClosed;         // the client sends its next request only once the peer has closed
    } cases[] = {
        // The first connection closes 50 ms after its reply, while the client waits before its next request.
        {"closedWhileIdle",
         {Script().answer(std::string(kOk)).pause(50), answerAndHold(std::string(kOk))},
         true},
        // The first connection takes the next request and closes without a word.
        {"closedUnderTheRequest", {answerAndHold(std::string(kOk))}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer peer(c.scripts);
        Connection connection("127.0.0.1", peer.port());
        const Outcome first = connection.exchange(kRequest, kQuick);
        ASSERT_TRUE(first.reusable);
        if (c.idleUntilClosed) {
            ASSERT_TRUE(peer.waitForClosed(1, 5000));
        }
        const Outcome second = connection.exchange(kRequest, kQuick);
        EXPECT_EQ(second.ending, Ending::complete) << endingName(second.ending);
        EXPECT_TRUE(second.resent);
        EXPECT_EQ(second.reply.body, "ok");
        EXPECT_EQ(peer.connections(), 2);
    }
}

// A fresh connection that the peer closes is not tried again: the peer saw the request.
TEST(Exchange, FreshConnectionIsNotResent) {
    ScriptedServer peer({Script().readRequest()});
    Connection connection("127.0.0.1", peer.port());
    const Outcome got = connection.exchange(kRequest, kQuick);
    EXPECT_EQ(got.ending, Ending::closedBeforeReply);
    EXPECT_FALSE(got.resent);
    EXPECT_EQ(peer.connections(), 1);
}

}  // namespace
}  // namespace mivuno::http
