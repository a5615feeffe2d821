// The remote server over loopback sockets: the bytes of its answers, the limits a client meets (oversized
// requests, a request that never ends, too many connections, too many event streams), the state events that
// follow the backend, and a stop that ends every thread while clients hold connections.
#include "remote/remote_server.h"

#include "fake_backend.h"
#include "loopback_client.h"

#include "wait_until.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace mivuno::remote {
namespace {

using testing::bodyOf;
using testing::FakeBackend;
using testing::fetch;
using testing::LoopbackClient;
using testing::statusOf;

constexpr const char* kToken = "00112233445566778899aabbccddeeff";
const std::string kCookie = std::string("Cookie: mivuno_remote=") + kToken + "\r\n";

class RemoteServerTest : public ::testing::Test {
  protected:
    void startWith(RemoteServerOptions options) {
        options.addresses = {"127.0.0.1"};
        options.token = kToken;
        server_ = std::make_unique<RemoteServer>(backend_, options);
        ASSERT_TRUE(server_->start());
        port_ = server_->port();
        ASSERT_NE(port_, 0);
    }
    void SetUp() override {
        if (!::testing::Test::HasFatalFailure() && !custom_) startWith({});
    }

    FakeBackend backend_;
    std::unique_ptr<RemoteServer> server_;
    std::uint16_t port_ = 0;
    bool custom_ = false;
};

TEST_F(RemoteServerTest, AnswersOnTheWire) {
    struct Case {
        const char* what;
        std::string request;
        int status;
        std::vector<std::string> holds;  // texts the whole reply holds
    };
    const std::string token = kToken;
    const Case cases[] = {
        {"no token",
         "GET /api/state HTTP/1.1\r\n\r\n",
         403,
         {"Content-Length: 0\r\n", "Connection: close\r\n"}},
        {"token in the query",
         "GET /?t=" + token + " HTTP/1.1\r\nConnection: close\r\n\r\n",
         200,
         {"Set-Cookie: mivuno_remote=" + token + "; HttpOnly; SameSite=Strict; Path=/\r\n",
          "Content-Type: text/html; charset=utf-8\r\n",
          "Content-Security-Policy: ", "Referrer-Policy: no-referrer", "<html lang=\"zh\">"}},
        {"cookie",
         "GET /api/devices HTTP/1.1\r\nConnection: close\r\n" + kCookie + "\r\n",
         200,
         {"\"id\":\"tv-1\"", "Cache-Control: no-store\r\n"}},
        {"HTTP/1.0", "GET /api/state HTTP/1.0\r\n" + kCookie + "\r\n", 200, {"HTTP/1.0 200 OK\r\n"}},
        {"head past 8 KiB", "GET / HTTP/1.1\r\nX: " + std::string(9000, 'a') + "\r\n\r\n", 413, {}},
        {"body past 64 KiB",
         "POST /api/push HTTP/1.1\r\n" + kCookie + "Content-Length: 70000\r\n\r\n" + std::string(70000, '{'),
         413,
         {}},
        {"not HTTP", "HELLO\r\n\r\n", 400, {}},
    };
    for (const Case& c : cases) {
        const std::string reply = fetch(port_, c.request);
        EXPECT_EQ(statusOf(reply), c.status) << c.what << "\n" << reply.substr(0, 400);
        for (const std::string& text : c.holds)
            EXPECT_NE(reply.find(text), std::string::npos) << c.what << ": " << text;
        if (c.status == 403) {
            EXPECT_EQ(bodyOf(reply), "") << c.what;
        }
    }
}

TEST_F(RemoteServerTest, KeepsTheConnectionForTheNextRequest) {
    LoopbackClient client(port_);
    ASSERT_TRUE(client.connected());
    const std::string request = "GET /api/state HTTP/1.1\r\n" + kCookie + "\r\n";
    ASSERT_TRUE(client.send(request + request));
    const std::string& both = client.readUntil("}HTTP/1.1 200 OK", 5000);
    EXPECT_NE(both.find("}HTTP/1.1 200 OK"), std::string::npos) << both;
    // A refusal ends the connection.
    ASSERT_TRUE(client.send("GET /api/state HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(client.readToClose(5000));
    EXPECT_NE(client.received().find("HTTP/1.1 403 Forbidden\r\n"), std::string::npos);
}

TEST_F(RemoteServerTest, EventStreamFollowsTheBackend) {
    LoopbackClient client(port_);
    ASSERT_TRUE(client.connected());
    ASSERT_TRUE(client.send("GET /api/events HTTP/1.1\r\n" + kCookie + "\r\n"));
    // The stream begins with the state as it is.
    const std::string& first = client.readUntil("\n\n", 5000);
    EXPECT_NE(first.find("Content-Type: text/event-stream; charset=utf-8\r\n"), std::string::npos) << first;
    EXPECT_EQ(first.find("Content-Length"), std::string::npos) << first;
    EXPECT_NE(client.readUntil("event: state\ndata: {", 5000).find("\"device\":\"\""), std::string::npos);

    PlaybackState playing;
    playing.device = "tv-1";
    playing.state = "playing";
    playing.title = "湖南卫视";
    playing.confirmed = true;
    backend_.setState(playing);
    const std::string& changed = client.readUntil("\"title\":\"湖南卫视\"", 5000);
    const std::size_t at = changed.rfind("event: state\ndata: ");
    ASSERT_NE(at, std::string::npos) << changed;
    const std::string data = changed.substr(at + 19, changed.find('\n', at + 19) - at - 19);
    const nlohmann::json state = nlohmann::json::parse(data, nullptr, false);
    EXPECT_EQ(state["state"], "playing") << data;
    EXPECT_EQ(state["confirmed"], true) << data;
}

TEST_F(RemoteServerTest, StopEndsOpenStreamsAndConnections) {
    LoopbackClient stream(port_);
    LoopbackClient idle(port_);
    LoopbackClient halfway(port_);
    ASSERT_TRUE(stream.send("GET /api/events HTTP/1.1\r\n" + kCookie + "\r\n"));
    ASSERT_TRUE(halfway.send("GET /api/st"));
    stream.readUntil("event: state", 5000);
    ASSERT_EQ(backend_.subscribers(), 1u);
    server_->stop();
    EXPECT_EQ(backend_.subscribers(), 0u);
    for (LoopbackClient* client : {&stream, &idle, &halfway}) EXPECT_TRUE(client->readToClose(5000));
    EXPECT_TRUE(fetch(port_, "GET / HTTP/1.1\r\n\r\n", 1000).empty());
}

class RemoteServerLimitsTest : public RemoteServerTest {
  protected:
    RemoteServerLimitsTest() { custom_ = true; }

    // count connections from 127.0.0.1 that hold their place with a request begun and never ended.
    void holdConnections(int count) {
        for (int i = 0; i < count; ++i) {
            held_.push_back(std::make_unique<LoopbackClient>(port_));
            ASSERT_TRUE(held_.back()->send("GET /api/st"));
        }
    }
    // A new connection from 127.0.0.1 is closed at once, unanswered (waiting, bounded, for the server to have
    // taken the held ones).
    bool nextIsClosedUnanswered() {
        return testkit::waitUntil([&] { return fetch(port_, "GET / HTTP/1.1\r\n\r\n", 2000).empty(); }, 5000);
    }

    std::vector<std::unique_ptr<LoopbackClient>> held_;
};

TEST_F(RemoteServerLimitsTest, ARequestThatNeverEndsIsAnsweredAndClosed) {
    RemoteServerOptions options;
    options.requestTimeoutMs = 200;
    startWith(options);
    LoopbackClient slow(port_);
    ASSERT_TRUE(slow.send("GET /api/state HTTP/1.1\r\n"));
    EXPECT_TRUE(slow.readToClose(5000));
    EXPECT_EQ(statusOf(slow.received()), 408);
    // A connection that sends nothing is closed without a word.
    LoopbackClient silent(port_);
    EXPECT_TRUE(silent.readToClose(5000));
    EXPECT_EQ(silent.received(), "");
}

TEST_F(RemoteServerLimitsTest, ConnectionsAndStreamsAreBounded) {
    RemoteServerOptions options;
    options.maxConnections = 3;
    options.maxSubscribers = 1;
    startWith(options);
    LoopbackClient stream(port_);
    ASSERT_TRUE(stream.send("GET /api/events HTTP/1.1\r\n" + kCookie + "\r\n"));
    stream.readUntil("event: state", 5000);
    // A second stream is refused while the first holds the only place.
    EXPECT_EQ(statusOf(fetch(port_, "GET /api/events HTTP/1.1\r\n" + kCookie + "\r\n")), 503);
    holdConnections(2);
    // With three held, a fourth is closed at once, unanswered.
    EXPECT_TRUE(nextIsClosedUnanswered());
}

TEST_F(RemoteServerLimitsTest, OneHostCannotTakeEveryConnection) {
    RemoteServerOptions options;
    options.maxConnections = 4;
    options.maxPerPeer = 2;
    startWith(options);
    holdConnections(2);
    // A third from the same host is closed at once, unanswered; another host is served.
    ASSERT_TRUE(nextIsClosedUnanswered());
    LoopbackClient other(port_, "127.0.0.2");
    ASSERT_TRUE(other.send("GET /api/state HTTP/1.1\r\nConnection: close\r\n" + kCookie + "\r\n"));
    EXPECT_TRUE(other.readToClose(5000));
    EXPECT_EQ(statusOf(other.received()), 200);
    // Once one of the first two has gone, the host is served again.
    held_.front()->send("\r\n\r\n");
    EXPECT_TRUE(held_.front()->readToClose(5000));
    ASSERT_TRUE(testkit::waitUntil(
        [&] {
            return statusOf(fetch(
                       port_, "GET /api/state HTTP/1.1\r\n" + kCookie + "Connection: close\r\n\r\n")) == 200;
        },
        5000));
}

TEST(RemoteServerStart, ListensOnlyWhereItIsTold) {
    FakeBackend backend;
    RemoteServerOptions none;
    none.token = kToken;
    EXPECT_FALSE(RemoteServer(backend, none).start());  // no address: no wildcard in its place
    RemoteServerOptions noToken;
    noToken.addresses = {"127.0.0.1"};
    EXPECT_FALSE(RemoteServer(backend, noToken).start());
    RemoteServerOptions some;
    some.token = kToken;
    some.addresses = {"192.0.2.1", "127.0.0.1"};  // an address this machine does not have is passed over
    RemoteServer server(backend, some);
    ASSERT_TRUE(server.start());
    EXPECT_EQ(server.listening(), std::vector<std::string>{"127.0.0.1"});
    EXPECT_FALSE(server.start());
    server.stop();
    server.stop();
}

}  // namespace
}  // namespace mivuno::remote
