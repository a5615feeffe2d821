#include "cast/upnp_cast.h"
#include "cast/avtransport_soap.h"
#include "fake_peers.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::cast;
using cast::testing::FakeRenderer;
using cast::testing::RendererBehaviour;

namespace {

struct Message {
    std::string text;
    std::optional<std::string> caption;
};

class RecordedMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override {
        shown.push_back({text, caption});
    }
    std::vector<Message> shown;
};

constexpr const char* kControl = "/upnp/control/rendertransport1";
constexpr const char* kAddress = "http://127.0.0.1:8080/movie.mp4?a=1&b=2\n";
const CastTimeouts kQuick{1000, 1000};
const CastTimeouts kSilent{500, 300};  // for the peers that never answer

void renderer(discovery::CastDevice& device, const std::string& ip, std::uint16_t port,
              const char* controlPath) {
    device.update([&](discovery::CastDeviceFields& f) {
        f.kind = discovery::kUpnpRenderer;
        discovery::copyField(f.ip, ip);
        f.port = port;
        discovery::copyField(f.hostPort, ip + ":" + std::to_string(port));
        discovery::copyField(f.controlPath, controlPath);
    });
}

std::vector<std::string> expectedRequests(std::uint16_t port) {
    const std::string host = "127.0.0.1:" + std::to_string(port);
    return {buildStopRequest(kControl, host), buildSetAvTransportUriRequest(kControl, host, kAddress),
            buildPlayRequest(kControl, host)};
}

std::string failedCaption() {
    return platform::utf8ToAnsi("失败");
}

}  // namespace

// Renderers that answer: every request arrives whole and in order, on as many connections as the renderer
// lets one connection carry.
TEST(UpnpCast, AnsweringRenderersGetAllThreeRequests) {
    struct Case {
        const char* name;
        RendererBehaviour behaviour;
        int connections;
    } cases[] = {
        {"keepsConnectionOpen", {}, 1},
        {"saysCloseAndCloses", {.sayClose = true}, 3},
        {"closesWithoutSaying", {.keepOpen = false}, 3},
        {"closesUnderTheNextRequest", {.closeAfterMs = 50}, 3},
        {"headerAndBodyInTwoPieces", {.splitReply = true}, 1},
        {"replyOfExactly2048Bytes", {.replySize = 2048}, 1},
        {"replyLargerThanTheBuffer", {.replySize = 6000}, 1},
        {"chunkedReply", {.chunked = true}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.behaviour.replySize) {
            EXPECT_EQ(cast::testing::rendererReply(c.behaviour).size(), c.behaviour.replySize);
        }
        FakeRenderer fake(c.behaviour);
        discovery::CastDevice device;
        renderer(device, "127.0.0.1", fake.port(), kControl);
        RecordedMessages messages;
        EXPECT_EQ(castToUpnpRenderer(device, kAddress, messages, kQuick), 0);
        EXPECT_TRUE(messages.shown.empty());
        fake.stop();
        const auto requests = fake.received();
        const auto expected = expectedRequests(fake.port());
        ASSERT_EQ(requests.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(requests[i].bytes, expected[i]) << "request " << i;
            EXPECT_EQ(requests[i].connection, c.connections == 1 ? 1 : static_cast<int>(i) + 1);
        }
        EXPECT_EQ(fake.connections(), c.connections);
    }
}

TEST(UpnpCast, FailureTable) {
    // A port that nobody listens on: take one and close its listener.
    std::uint16_t closedPort;
    {
        platform::Socket s = platform::tcpSocket();
        platform::bindTo(s, "127.0.0.1", 0);
        closedPort = platform::localPort(s);
    }
    struct Case {
        const char* name;
        RendererBehaviour behaviour;
        bool useFake;
        std::string ip;
        const char* controlPath;
        int result;
        std::vector<std::string> message;  // text and caption, or empty
        std::size_t requestsSeen;
    } cases[] = {
        {"connectionRefused", {}, false, "127.0.0.1", kControl, -1, {}, 0},
        {"ipStillEmpty", {}, false, "", kControl, -1, {}, 0},
        {"closesInsteadOfAnsweringStop",
         {.answerStop = false},
         true,
         "127.0.0.1",
         kControl,
         1,
         {"0000", failedCaption()},
         1},
        {"neverAnswers", {.answer = false}, true, "127.0.0.1", kControl, 1, {"-1", failedCaption()}, 1},
        {"laterActionCannotBeSent",
         {.sayClose = true, .acceptOnce = true},
         true,
         "127.0.0.1",
         kControl,
         1,
         {"send failed with error", "URL"},
         1},
        {"controlPathWithLineBreak",
         {},
         true,
         "127.0.0.1",
         "/ctl\r\nX-Injected: 1",
         1,
         {"send failed with error", "URL"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeRenderer fake(c.behaviour);
        discovery::CastDevice device;
        renderer(device, c.ip, c.useFake ? fake.port() : closedPort, c.controlPath);
        RecordedMessages messages;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(castToUpnpRenderer(device, kAddress, messages, kSilent), c.result);
        // Bounded by the time-outs: well under the fake's own 3 s patience.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        if (c.message.empty()) {
            EXPECT_TRUE(messages.shown.empty());
        } else {
            ASSERT_EQ(messages.shown.size(), 1u);
            EXPECT_EQ(messages.shown[0].text, c.message[0]);
            EXPECT_EQ(messages.shown[0].caption, c.message[1]);
        }
        fake.stop();
        EXPECT_EQ(fake.received().size(), c.requestsSeen);
    }
}

TEST(UpnpCast, ConnectTimeOutIsMinusOneWithoutMessage) {
    // A listener whose queue is full drops further connection attempts, so they can only time out.
    platform::SocketLibrary library;
    platform::Socket listener = platform::tcpSocket();
    ASSERT_TRUE(platform::bindTo(listener, "127.0.0.1", 0));
    ASSERT_TRUE(platform::listenOn(listener, 0));
    const std::uint16_t port = platform::localPort(listener);
    std::vector<platform::Socket> fillers;
    for (int i = 0; i < 4; ++i) {
        fillers.push_back(platform::tcpSocket());
        platform::connectTo(fillers.back(), "127.0.0.1", port, 200);
    }
    discovery::CastDevice device;
    renderer(device, "127.0.0.1", port, kControl);
    RecordedMessages messages;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(castToUpnpRenderer(device, kAddress, messages, {300, 300}), -1);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_TRUE(messages.shown.empty());
}
