#include "cast/upnp_cast.h"

#include "platform/text.h"

#include "scripted_server.h"
#include "test_kit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::cast;
using testkit::Script;
using testkit::ScriptedServer;

namespace {

// One showMessage call. The caption stays optional, so a message without a caption can be told
// from one with an empty caption.
struct Message {
    std::string text;
    std::optional<std::string> caption;
};

// Keeps the calls in the order they came, so a test can ask for no message at all or for exactly
// one.
class RecordedMessages : public platform::MessageSink {
  public:
    void showMessage(const std::string& text, const std::optional<std::string>& caption) override {
        shown.push_back({text, caption});
    }
    std::vector<Message> shown;
};

// Has to be the path in the request fixtures: expectedRequests swaps just the host and port, so
// another path here would break the byte comparison.
constexpr const char* kControl = "/upnp/control/rendertransport1";
// The address of the request fixtures (the "&" is escaped in them).
constexpr const char* kAddress = "http://192.168.1.5:8080/live?a=1&b=2";
// For peers that answer. The scripted pauses of 50 and 100 ms fit well inside it.
const CastTimeouts kQuick{1000, 1000};
const CastTimeouts kSilent{500, 300};  // for the peers that never answer

// Sets up the device as a found renderer, in one update. Both ip and controlPath may be empty, and
// the failure table uses that. hostPort repeats ip and port as one string, so the three fields
// have to be set together.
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

// The three requests as the fixtures spell them, with the fixtures' host replaced by the fake's.
std::vector<std::string> expectedRequests(std::uint16_t port) {
    std::vector<std::string> out;
    for (const char* name :
         {"fixtures/stop_request.http", "fixtures/set_uri_request.http", "fixtures/play_request.http"}) {
        std::string request = testkit::fixture(name);
        const std::size_t at = request.find("192.168.1.20:49152");
        if (at != std::string::npos) request.replace(at, 18, "127.0.0.1:" + std::to_string(port));
        out.push_back(request);
    }
    return out;
}

// A renderer's SOAP answer; the header lines are those of a libupnp device.
constexpr std::string_view kReplyBody =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
    "<u:Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"></u:Response></s:Body></s:Envelope>";
// Ends after its last header line, without the blank line that closes the header. reply() and
// chunkedReply() add that themselves.
constexpr std::string_view kReplyTail =
    "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nSERVER: Linux/6.1, UPnP/1.0, fake/1.0\r\n";

// CONTENT-LENGTH is worked out from the body, so it is right for a body of any size. extraHeader
// goes in front of kReplyTail as it is and must therefore be empty or end in its own line break,
// as "CONNECTION: close\r\n" does.
std::string reply(const std::string& extraHeader = "", std::string body = std::string(kReplyBody)) {
    return "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + std::to_string(body.size()) + "\r\n" + extraHeader +
           std::string(kReplyTail) + "\r\n" + body;
}

// The reply with blanks before "</s:Body>" so that it is exactly size bytes long.
std::string replyOfSize(std::size_t size) {
    // Grows the body one blank at a time, since the header grows too when CONTENT-LENGTH gains a
    // digit. Going from a body of 999 to 1000 bytes adds two bytes to the reply, so one total size
    // is stepped over; the caller asserts the size it asked for. A size below that of the plain
    // reply gives the plain reply.
    std::string body(kReplyBody);
    while (reply("", body).size() < size) body.insert(body.find("</s:Body>"), 1, ' ');
    return reply("", body);
}

// The reply's body in chunks of 100 bytes.
std::string chunkedReply() {
    // TRANSFER-ENCODING takes the place of CONTENT-LENGTH, so the reader can find the end of the
    // body only by walking through the chunks.
    std::string r = "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: chunked\r\n" + std::string(kReplyTail) + "\r\n";
    const std::string_view body = kReplyBody;
    static constexpr char kHex[] = "0123456789abcdef";
    // The loop stops at the end of the body and so never writes an empty chunk, which would end
    // the reply early.
    for (std::size_t at = 0; at < body.size(); at += 100) {
        const std::string_view part = body.substr(at, 100);
        // Two hex digits are enough for sizes up to 255, and a part has at most 100 bytes: 100 is
        // 0x64, so the high nibble gives "6" and the low one "4". A part below 16 bytes gets a
        // leading zero.
        r += std::string(1, kHex[part.size() >> 4]) + kHex[part.size() & 15] + "\r\n";
        r.append(part).append("\r\n");
    }
    // The chunk of size zero, followed by an empty trailer, marks the end of the body.
    return r + "0\r\n\r\n";
}

// The sink is given its caption in the ANSI code page, while the literal here is UTF-8, so the
// expected value is converted before it is compared.
std::string failedCaption() {
    return platform::utf8ToAnsi("失败");
}

}  // namespace

// Renderers that answer: every request arrives whole and in order, on as many connections as the renderer
// lets one connection carry.
TEST(UpnpCast, AnsweringRenderersGetAllThreeRequests) {
    const std::string ok = reply();
    const std::string okClose = reply("CONNECTION: close\r\n");
    const std::string head = ok.substr(0, ok.find("\r\n\r\n") + 4);
    const std::string body = ok.substr(head.size());
    const std::string of2048 = replyOfSize(2048);
    const std::string of6000 = replyOfSize(6000);
    ASSERT_EQ(of2048.size(), 2048u);
    ASSERT_EQ(of6000.size(), 6000u);
    Script twoPieces;
    for (int i = 0; i < 3; ++i) twoPieces.readRequest().send(head).pause(100).send(body);
    struct Case {
        const char* name;
        Script script;  // of every connection
        int connections;
    } cases[] = {
        {"keepsConnectionOpen", Script().answer(ok).answer(ok).answer(ok), 1},
        {"saysCloseAndCloses", Script().answer(okClose).close(), 3},
        {"closesWithoutSaying", Script().answer(ok).close(), 3},
        {"closesUnderTheNextRequest", Script().answer(ok).pause(50).close(), 3},
        {"headerAndBodyInTwoPieces", twoPieces, 1},
        {"replyOfExactly2048Bytes", Script().answer(of2048).answer(of2048).answer(of2048), 1},
        {"replyLargerThanTheBuffer", Script().answer(of6000).answer(of6000).answer(of6000), 1},
        {"chunkedReply", Script().answer(chunkedReply()).answer(chunkedReply()).answer(chunkedReply()), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({c.script});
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
    const std::uint16_t closedPort = testkit::unusedLoopbackPort();
    struct Case {
        const char* name;
        Script script;
        bool useFake;
        std::string ip;
        const char* controlPath;
        int result;
        std::vector<std::string> message;  // text and caption, or empty
        std::size_t requestsSeen;
    } cases[] = {
        {"connectionRefused", Script().silent(), false, "127.0.0.1", kControl, -1, {}, 0},
        {"ipStillEmpty", Script().silent(), false, "", kControl, -1, {}, 0},
        {"closesInsteadOfAnsweringStop",
         Script().readRequest().close(),
         true,
         "127.0.0.1",
         kControl,
         1,
         {"0000", failedCaption()},
         1},
        {"neverAnswers", Script().silent(), true, "127.0.0.1", kControl, 1, {"-1", failedCaption()}, 1},
        {"laterActionCannotBeSent",
         Script().answer(reply("CONNECTION: close\r\n")).close().stopListening(),
         true,
         "127.0.0.1",
         kControl,
         1,
         {"send failed with error", "URL"},
         1},
        {"noControlPathAsWhenTheDescriptionWasRefused",
         Script().silent(),
         true,
         "127.0.0.1",
         "",
         1,
         {"send failed with error", "URL"},
         0},
        {"controlPathWithLineBreak",
         Script().silent(),
         true,
         "127.0.0.1",
         "/ctl\r\nX-Injected: 1",
         1,
         {"send failed with error", "URL"},
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({c.script});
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
