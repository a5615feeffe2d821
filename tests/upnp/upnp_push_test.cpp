/*
 * Pushes a media address to scripted loopback renderers and checks both sides of the exchange: the
 * PushResult handed back and the requests the fake recorded. A typical test fills a CastDevice
 * with renderer(), calls pushToRenderer, stops the fake and only then reads its record. The
 * helpers build the expected requests from fixtures and raw HTTP replies of a chosen size and
 * framing. The tables then cover how connections are reused, how a failed push is classed and
 * which retries follow a UPnP fault. The last two tests look at how an offer gets its address,
 * title and type.
 */
#include "upnp/upnp_push.h"

#include "server/local_file_offer.h"

#include "platform/text.h"

#include "renderer_replies.h"
#include "scripted_server.h"
#include "test_kit.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace mivuno;
using namespace mivuno::cast;
using namespace mivuno::upnp;
using testkit::Script;
using testkit::ScriptedServer;

namespace {

// The recorded requests are compared byte for byte with the fixtures, so this path and the address
// below have to match what the fixtures contain.
constexpr const char* kControl = "/upnp/control/rendertransport1";
// The address of the request fixtures (the "&" is escaped in them).
constexpr const char* kAddress = "http://192.168.1.5:8080/live?a=1&b=2";
const CastTimeouts kQuick{1000, 1000};
const CastTimeouts kSilent{500, 300};  // for the peers that never answer

// The ip and the control path are stored unchecked, because the failure table needs a device with
// an empty ip and one with a line break in its path.
void renderer(discovery::CastDevice& device, const std::string& ip, std::uint16_t port,
              const char* controlPath) {
    // All fields are set inside one update call, so the device is not left half filled between
    // them.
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
    // The order of the names is the order in which the push sends its requests; the results are
    // compared index by index.
    std::vector<std::string> out;
    for (const char* name : {"fixtures/control/stop_request.http", "fixtures/control/set_uri_request.http",
                             "fixtures/control/play_request.http"}) {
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
// Ends with a line break of its own, so the builders below add just one more to close the header.
constexpr std::string_view kReplyTail =
    "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\nSERVER: Linux/6.1, UPnP/1.0, fake/1.0\r\n";

// extraHeader must bring its own line break at the end, or it would run into the next header line.
// The length is taken from the body actually passed, so a padded body stays consistent with its
// header.
std::string reply(const std::string& extraHeader = "", std::string body = std::string(kReplyBody)) {
    return "HTTP/1.1 200 OK\r\nCONTENT-LENGTH: " + std::to_string(body.size()) + "\r\n" + extraHeader +
           std::string(kReplyTail) + "\r\n" + body;
}

// The reply with blanks before "</s:Body>" so that it is exactly size bytes long.
std::string replyOfSize(std::size_t size) {
    // The body grows by one blank at a time and the whole reply is measured again each time,
    // because the header grows too: when the length goes from 999 to 1000 it gains a digit and the
    // reply gains two bytes. A step like that could jump over the wanted size, which is why the
    // test asserts the sizes it asks for. A size below that of the plain reply returns the plain
    // reply.
    std::string body(kReplyBody);
    while (reply("", body).size() < size) body.insert(body.find("</s:Body>"), 1, ' ');
    return reply("", body);
}

// The reply's body in chunks of 100 bytes.
std::string chunkedReply() {
    // Carries no Content-Length, so the end of the body can be found only by following the chunks.
    std::string r = "HTTP/1.1 200 OK\r\nTRANSFER-ENCODING: chunked\r\n" + std::string(kReplyTail) + "\r\n";
    const std::string_view body = kReplyBody;
    static constexpr char kHex[] = "0123456789abcdef";
    for (std::size_t at = 0; at < body.size(); at += 100) {
        // substr stops at the end of the body, so the last chunk is simply shorter.
        const std::string_view part = body.substr(at, 100);
        // The chunk size is written as two hex digits: 100 is 6 * 16 + 4, thus "64". Two digits
        // hold up to 255, so a larger step in the loop would need a third. The std::string around
        // the first digit makes the plus join text instead of adding two chars.
        r += std::string(1, kHex[part.size() >> 4]) + kHex[part.size() & 15] + "\r\n";
        r.append(part).append("\r\n");
    }
    // A chunk of size 0 and an empty line end the body. Without them the reader would go on
    // waiting on an open connection.
    return r + "0\r\n\r\n";
}

}  // namespace

// Renderers that answer: every request arrives whole and in order, on as many connections as the renderer
// lets one connection carry.
TEST(UpnpCast, AnsweringRenderersGetAllThreeRequests) {
    const std::string ok = reply();
    const std::string okClose = reply("CONNECTION: close\r\n");
    // The 4 covers the two line breaks that end the header, so head holds the complete header and
    // body starts at its first byte.
    const std::string head = ok.substr(0, ok.find("\r\n\r\n") + 4);
    const std::string body = ok.substr(head.size());
    const std::string of2048 = replyOfSize(2048);
    const std::string of6000 = replyOfSize(6000);
    // replyOfSize can miss its target, so both sizes are checked before the cases that depend on
    // them.
    ASSERT_EQ(of2048.size(), 2048u);
    ASSERT_EQ(of6000.size(), 6000u);
    Script twoPieces;
    // The 100 ms pause makes the header likely to arrive in a read of its own. A push that took
    // the first read for the whole reply would leave the body to be mistaken for the start of the
    // next reply.
    for (int i = 0; i < 3; ++i) twoPieces.readRequest().send(head).pause(100).send(body);
    // A script that closes after one answer makes the push open a new connection for each of its
    // three requests. In "closesWithoutSaying" nothing announces the close, so it is noticed only
    // when the connection is used again. In "closesUnderTheNextRequest" the 50 ms pause lets the
    // next request go out before the close; the script never reads it there, so it has to be sent
    // again on a new connection.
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
        // One script serves every connection, so a closing script starts afresh at each reconnect.
        ScriptedServer fake({c.script});
        discovery::CastDevice device;
        renderer(device, "127.0.0.1", fake.port(), kControl);
        // The push runs to its end on this thread, while the fake answers beside it.
        const PushResult result = pushToRenderer(device, addressOffer(kAddress), kQuick);
        EXPECT_EQ(result.outcome, CallOutcome::done);
        EXPECT_EQ(result.failure, PushFailure::none);
        fake.stop();
        const auto requests = fake.received();
        const auto expected = expectedRequests(fake.port());
        // Exactly three: a request sent again after a close must not show up twice in the record.
        ASSERT_EQ(requests.size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(requests[i].bytes, expected[i]) << "request " << i;
            // Either all requests share connection 1, or request i arrives on connection i + 1,
            // for example the Play (i = 2) on connection 3.
            EXPECT_EQ(requests[i].connection, c.connections == 1 ? 1 : static_cast<int>(i) + 1);
        }
        // Also catches a connection that was opened but carried no request.
        EXPECT_EQ(fake.connections(), c.connections);
    }
}

// Classes the ways a push can end before the renderer has taken the address. An attempt that never
// connects is told by connected being false and has no PushFailure; the other values say how far
// the push got on an open connection.
TEST(UpnpCast, FailureTable) {
    const std::uint16_t closedPort = testkit::unusedLoopbackPort();
    struct Case {
        const char* name;
        Script script;
        bool useFake;
        std::string ip;
        const char* controlPath;
        CallOutcome result;
        // True also in the two unsafeDevice rows, although no request arrives: the connection is
        // made, but nothing is written to it.
        bool connected;
        // In "laterActionCannotBeSent" the Stop is answered, then the fake closes and stops
        // listening, so the next action finds no connection and the result is notDelivered. An
        // empty control path and one with a line break both end as unsafeDevice; written into the
        // request line, the break would start a header line of its own.
        PushFailure failure;
        // Counted at the fake, so it shows what really went out: 1 is the Stop alone, 0 means that
        // nothing was sent.
        std::size_t requestsSeen;
    } cases[] = {
        {"connectionRefused", Script().silent(), false, "127.0.0.1", kControl, CallOutcome::failed, false,
         PushFailure::none, 0},
        {"ipStillEmpty", Script().silent(), false, "", kControl, CallOutcome::failed, false,
         PushFailure::none, 0},
        {"closesInsteadOfAnsweringStop", Script().readRequest().close(), true, "127.0.0.1", kControl,
         CallOutcome::failed, true, PushFailure::closedAtStop, 1},
        {"neverAnswers", Script().silent(), true, "127.0.0.1", kControl, CallOutcome::noAnswer, true,
         PushFailure::silentAtStop, 1},
        {"laterActionCannotBeSent", Script().answer(reply("CONNECTION: close\r\n")).close().stopListening(),
         true, "127.0.0.1", kControl, CallOutcome::failed, true, PushFailure::notDelivered, 1},
        {"noControlPathAsWhenTheDescriptionWasRefused", Script().silent(), true, "127.0.0.1", "",
         CallOutcome::failed, true, PushFailure::unsafeDevice, 0},
        {"controlPathWithLineBreak", Script().silent(), true, "127.0.0.1", "/ctl\r\nX-Injected: 1",
         CallOutcome::failed, true, PushFailure::unsafeDevice, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({c.script});
        discovery::CastDevice device;
        // Rows without the fake go to a port where nothing listens, which is refused at once.
        renderer(device, c.ip, c.useFake ? fake.port() : closedPort, c.controlPath);
        const auto start = std::chrono::steady_clock::now();
        const PushResult result = pushToRenderer(device, addressOffer(kAddress), kSilent);
        EXPECT_EQ(result.outcome, c.result);
        EXPECT_EQ(result.connected, c.connected);
        EXPECT_EQ(result.failure, c.failure) << result.text;
        // Bounded by the time-outs: well under the fake's own 3 s patience.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
        fake.stop();
        EXPECT_EQ(fake.received().size(), c.requestsSeen);
    }
}

// A connect that times out counts as noAnswer, whereas a refused one in the table above counts as
// failed. In both cases connected stays false and failure stays none.
TEST(UpnpCast, ConnectTimeOutIsNoAnswerAndNotConnected) {
    const mivuno::upnp::testing::FullListener full;
    discovery::CastDevice device;
    renderer(device, "127.0.0.1", full.port(), kControl);
    const auto start = std::chrono::steady_clock::now();
    const PushResult result = pushToRenderer(device, addressOffer(kAddress), {300, 300});
    EXPECT_EQ(result.outcome, CallOutcome::noAnswer);
    EXPECT_FALSE(result.connected);
    const auto took = std::chrono::steady_clock::now() - start;
    // The lower bound shows that the push waited for its 300 ms limit instead of being refused at
    // once; the missing 50 ms allow for coarse timers. The upper bound rules out several attempts
    // in a row.
    EXPECT_GE(took, std::chrono::milliseconds(250));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
    EXPECT_EQ(result.failure, PushFailure::none);
}

using mivuno::upnp::testing::actionOf;
using mivuno::upnp::testing::actionReply;
using mivuno::upnp::testing::faultReply;

// The replies are judged: a refusal is told from a push the renderer took, a 705 is answered with a Stop and
// the address set once more, a 714 is retried once with the other protocolInfo type, a 701 to Play is retried
// while the renderer loads, and no Play follows a refused SetAVTransportURI.
TEST(UpnpCast, JudgedReplies) {
    // Replies shared by the rows below. The script hands them out by position, so a request too
    // many or too few shifts each later reply onto the wrong action.
    const std::string stopOk = actionReply("Stop");
    const std::string setOk = actionReply("SetAVTransportURI");
    const std::string playOk = actionReply("Play");
    const std::string illegal = faultReply(714, "Illegal MIME-type");
    // This one serves two purposes: as a reply to Play it asks for another try, as a reply to Stop
    // it is ignored.
    const std::string loading = faultReply(701, "Transition not available");
    const std::string locked = faultReply(705, "Transport is locked");
    struct Case {
        const char* name;
        const char* address;
        Script script;
        CallOutcome status;
        // 0 in the rows that end without a refusal, including those where a fault was overcome on
        // the way.
        int faultCode;
        // This list is what proves that no Play follows a refused or unanswered SetAVTransportURI.
        std::vector<std::string> actions;  // the actions the renderer got, in order
        std::vector<std::string> types;    // the protocolInfo type of each SetAVTransportURI
    } cases[] = {
        {"takesAll",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Play"},
         {"video/mp4"}},
        {"stopFaultIsFine",
         "http://10.0.0.2/clip.mp4",
         Script().answer(faultReply(701, "Transition not available")).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Play"},
         {"video/mp4"}},
        {"illegalTypeThenWildcardTaken",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(illegal).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "SetAVTransportURI", "Play"},
         {"video/mp4", "video/*"}},
        {"illegalTypeTwiceNoPlay",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(illegal).answer(illegal).pause(300),
         CallOutcome::refused,
         714,
         {"Stop", "SetAVTransportURI", "SetAVTransportURI"},
         {"video/mp4", "video/*"}},
        {"unknownTypeIsNotRetried",
         "http://10.0.0.2/live",
         Script().answer(stopOk).answer(illegal).pause(300),
         CallOutcome::refused,
         714,
         {"Stop", "SetAVTransportURI"},
         {"video/*"}},
        {"lockedThenStopAndTaken",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(locked).answer(stopOk).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI", "Play"},
         {"video/mp4", "video/mp4"}},
        {"lockedStopFaultsThenTaken",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(locked).answer(loading).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI", "Play"},
         {"video/mp4", "video/mp4"}},
        {"lockedTwiceNoPlay",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(locked).answer(stopOk).answer(locked).pause(300),
         CallOutcome::refused,
         705,
         {"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI"},
         {"video/mp4", "video/mp4"}},
        {"lockedThenIllegalTypeThenTaken",
         "http://10.0.0.2/clip.mp4",
         Script().answer(stopOk).answer(locked).answer(stopOk).answer(illegal).answer(setOk).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Stop", "SetAVTransportURI", "SetAVTransportURI", "Play"},
         {"video/mp4", "video/mp4", "video/*"}},
        {"playLoadingThenTaken",
         "http://10.0.0.2/a.mkv",
         Script().answer(stopOk).answer(setOk).answer(loading).answer(loading).answer(playOk),
         CallOutcome::done,
         0,
         {"Stop", "SetAVTransportURI", "Play", "Play", "Play"},
         {"video/x-matroska"}},
        {"playLoadingForEver",
         "http://10.0.0.2/a.mkv",
         Script()
             .answer(stopOk)
             .answer(setOk)
             .answer(loading)
             .answer(loading)
             .answer(loading)
             .answer(loading)
             .pause(300),
         CallOutcome::refused,
         701,
         {"Stop", "SetAVTransportURI", "Play", "Play", "Play", "Play"},
         {"video/x-matroska"}},
        {"playOtherFault",
         "http://10.0.0.2/a.mp3",
         Script().answer(stopOk).answer(setOk).answer(faultReply(716, "Resource not found")).pause(300),
         CallOutcome::refused,
         716,
         {"Stop", "SetAVTransportURI", "Play"},
         {"audio/mpeg"}},
        {"httpErrorWithoutFault",
         "http://10.0.0.2/a.mp4",
         Script()
             .answer(stopOk)
             .answer(testkit::httpReply("oops", "", "500 Internal Server Error"))
             .pause(300),
         CallOutcome::failed,
         0,
         {"Stop", "SetAVTransportURI"},
         {"video/mp4"}},
        {"closesInsteadOfAnsweringSetUri",
         "http://10.0.0.2/a.mp4",
         Script()
             .answer(stopOk)
             .readRequest()
             .send("HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\n<s:")
             .close(),
         CallOutcome::failed,
         0,
         {"Stop", "SetAVTransportURI"},
         {"video/mp4"}},
        {"silentAfterStop",
         "http://10.0.0.2/a.mp4",
         Script().answer(stopOk).silent(),
         CallOutcome::noAnswer,
         0,
         {"Stop", "SetAVTransportURI"},
         {"video/mp4"}},
    };
    // Rows ending in failed or noAnswer differ in what the renderer did: a 500 without a fault and
    // a body cut off after 3 of its announced 50 bytes are failed, while silence until the limit
    // is noAnswer.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedServer fake({c.script});
        discovery::CastDevice device;
        renderer(device, "127.0.0.1", fake.port(), kControl);
        const auto start = std::chrono::steady_clock::now();
        const PushResult result = pushToRenderer(device, addressOffer(c.address), {1000, 600});
        // Has to cover the slowest rows, the four tries of Play and the 600 ms wait for a silent
        // renderer, yet stay below the fake's own patience.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2800));
        EXPECT_EQ(result.outcome, c.status) << result.text;
        // A refusal carries its fault's code ("714 Illegal MIME-type" has 714); any other end none.
        EXPECT_EQ(result.code, c.faultCode);
        EXPECT_TRUE(result.connected);
        // None in every row, also the failed and unanswered ones: Stop was answered and the next
        // request arrived, so the values for a push that broke off at Stop or could not deliver
        // don't apply.
        EXPECT_EQ(result.failure, PushFailure::none);
        fake.stop();
        std::vector<std::string> actions, types;
        for (const auto& r : fake.received()) {
            actions.push_back(actionOf(r.bytes));
            // The metadata is XML escaped inside the SOAP body, so the quote after the equals sign
            // is an entity. Only SetAVTransportURI carries metadata, so types gets one entry per
            // such request and nothing for Stop or Play.
            const std::size_t at = r.bytes.find("protocolInfo=&quot;http-get:*:");
            if (at != std::string::npos) {
                // 30 is the length of the searched text: 13 for the attribute name with its equals
                // sign, 6 for the escaped quote, 9 for "http-get:" and 2 for "*:".
                const std::size_t from = at + 30;
                // The type runs up to the next colon, so "video/mp4:" followed by the fourth field
                // gives "video/mp4".
                types.push_back(r.bytes.substr(from, r.bytes.find(':', from) - from));
            }
        }
        EXPECT_EQ(actions, c.actions);
        EXPECT_EQ(types, c.types);
    }
}

// The request names the service type the device announced, and a title held in the ANSI code page goes out
// as UTF-8 (never as GBK bytes).
TEST(UpnpCast, DeviceServiceTypeAndUtf8Body) {
    ScriptedServer fake({Script().answer(reply()).answer(reply()).answer(reply())});
    discovery::CastDevice device;
    renderer(device, "127.0.0.1", fake.port(), kControl);
    // A second update after renderer(), which leaves the service type alone. The domain and the
    // version both differ from the standard type, so a hard-coded name would show.
    device.update([](discovery::CastDeviceFields& f) {
        return discovery::copyField(f.avTransportType, "urn:schemas-example-com:service:AVTransport:2");
    });
    // "中央一台" and "电影" in code page 936.
    const MediaOffer offer =
        ansiAddressOffer("http://10.0.0.2/\xB5\xE7\xD3\xB0.mp4", "\xD6\xD0\xD1\xEB\xD2\xBB\xCC\xA8");
    // The address is converted as well as the title: the two-byte characters of the code page
    // become UTF-8. The comparison is by bytes, so this source has to be compiled with UTF-8
    // string literals.
    EXPECT_EQ(offer.address, "http://10.0.0.2/电影.mp4");
    EXPECT_EQ(offer.title, "中央一台");
    // The type is optional, so it is checked before it is dereferenced.
    ASSERT_TRUE(offer.type);
    EXPECT_EQ(offer.type->mime, "video/mp4");
    EXPECT_EQ(pushToRenderer(device, offer, kQuick).outcome, CallOutcome::done);
    fake.stop();
    const auto got = fake.received();
    ASSERT_EQ(got.size(), 3u);
    // The device's type must appear in two places that have to agree: the SOAPAction header here
    // and the namespace of the action element below.
    EXPECT_NE(got[0].bytes.find("SOAPAction: \"urn:schemas-example-com:service:AVTransport:2#Stop\""),
              std::string::npos);
    EXPECT_NE(
        got[1].bytes.find("<u:SetAVTransportURI xmlns:u=\"urn:schemas-example-com:service:AVTransport:2\">"),
        std::string::npos);
    // The title sits in metadata that is escaped once inside the SOAP body, so its tags appear as
    // entities while the characters themselves stay plain UTF-8.
    EXPECT_NE(got[1].bytes.find("&lt;dc:title&gt;中央一台&lt;/dc:title&gt;"), std::string::npos);
    // The address goes out as UTF-8 characters and is not percent-encoded on the way.
    EXPECT_NE(got[1].bytes.find("<CurrentURI>http://10.0.0.2/电影.mp4</CurrentURI>"), std::string::npos);
    // These four bytes are the first two characters of the title in code page 936; finding them
    // would mean that the title was passed on unconverted.
    EXPECT_EQ(got[1].bytes.find("\xD6\xD0\xD1\xEB"), std::string::npos);
}

// The address is taken over as offered, with its percent-encoding, while the title is the plain
// file name with its blank and extension.
TEST(UpnpCast, LocalFileOfferTakesTheFileNameAndType) {
    // Built by hand, so no file has to exist and no server has to run.
    server::Offer offered;
    offered.status = server::OfferStatus::offered;
    offered.address = "http://10.0.0.7:40000/Local%20Clip.webm";
    const MediaOffer webm = localFileMediaOffer(offered, "Local Clip.webm");
    EXPECT_EQ(webm.address, "http://10.0.0.7:40000/Local%20Clip.webm");
    EXPECT_EQ(webm.title, "Local Clip.webm");
    ASSERT_TRUE(webm.type);
    EXPECT_EQ(webm.type->mime, "video/webm");
    // The address still ends in ".webm" here, so the missing type shows that the file name decides
    // it and not the address.
    EXPECT_FALSE(localFileMediaOffer(offered, "clip.bin").type);  // nothing known: video/* in the DIDL
}
