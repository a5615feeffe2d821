#include "cast/avtransport_soap.h"
#include "cast/escape_ampersands.h"
#include "fake_peers.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;
using mivuno::cast::testing::fixture;

namespace {

const char* kControl = "/upnp/control/rendertransport1";
const char* kHost = "192.168.1.20:49152";

std::string bodyOf(const std::string& request) {
    return request.substr(request.find("\r\n\r\n") + 4);
}

}  // namespace

TEST(EscapeAmpersands, Cases) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"http://a/b.mp4", "http://a/b.mp4"},
        {"a&b=1", "a&amp;b=1"},
        {"&&", "&amp;&amp;"},
        {"x&amp;y", "x&amp;amp;y"},            // an entity is escaped again
        {"<a href=\"'\">", "<a href=\"'\">"},  // only "&" is touched
        {"http://h/v.mp4\n", "http://h/v.mp4\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(escapeAmpersands(c.in), c.out) << c.in;
    EXPECT_EQ(escapeAmpersands("a<b", '<', "&lt;"), "a&lt;b");
}

TEST(AvTransportSoap, RequestsMatchFixturesByteForByte) {
    EXPECT_EQ(buildStopRequest(kControl, kHost), fixture("stop_request.http"));
    EXPECT_EQ(buildPlayRequest(kControl, kHost), fixture("play_request.http"));
    EXPECT_EQ(buildSetAvTransportUriRequest(kControl, kHost, "http://192.168.1.5:8080/live?a=1&b=2"),
              fixture("set_uri_request.http"));
}

TEST(AvTransportSoap, BodyLengthsAndContentLength) {
    EXPECT_EQ(stopBody().size(), 288u);
    EXPECT_EQ(playBody().size(), 304u);
    EXPECT_NE(buildStopRequest(kControl, kHost).find("\r\nContent-Length: 288\r\n\r\n"), std::string::npos);
    EXPECT_NE(buildPlayRequest(kControl, kHost).find("\r\nContent-Length: 304\r\n\r\n"), std::string::npos);

    // The address goes in twice: as the CurrentURI text and inside the escaped DIDL-Lite metadata; each "&"
    // is written "&amp;" (an entity already in the address is escaped again). The body is 1153 bytes plus
    // twice the escaped address.
    struct Case {
        const char* address;
        const char* escaped;
        const char* contentLength;
    } cases[] = {
        {"http://10.0.0.1/a.mp4", "http://10.0.0.1/a.mp4", "1195"},
        {"a&b=1", "a&amp;b=1", "1171"},
        {"x&amp;y", "x&amp;amp;y", "1175"},
        {"", "", "1153"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::string request = buildSetAvTransportUriRequest(kControl, kHost, c.address);
        const std::string body = bodyOf(request);
        EXPECT_EQ(std::to_string(body.size()), c.contentLength);
        EXPECT_NE(request.find(std::string("\r\nContent-Length: ") + c.contentLength + "\r\n\r\n"),
                  std::string::npos);
        EXPECT_NE(body.find(std::string("<CurrentURI>") + c.escaped + "</CurrentURI>"), std::string::npos);
        EXPECT_NE(body.find(std::string("sec:URIType=\"public\"&gt;") + c.escaped + "&lt;/res&gt;"),
                  std::string::npos);
    }
}

TEST(AvTransportSoap, AddressesOfAnyLengthFitTheBody) {
    // 435 escaped bytes: the old body buffer's limit, exactly 2023 bytes of body.
    EXPECT_EQ(buildSetAvTransportUriBody(std::string(435, 'a')).size(), 2023u);
    // Far beyond it (a long IPTV address full of "&"): 25 bytes of prefix, 630 times "t=1&" and "t=", 2547
    // bytes; escaped 25 + 630 * 8 + 2 = 5067 bytes, twice in the body: nothing cut.
    std::string address = "http://iptv.example/play?";
    std::string escaped = address;
    for (int i = 0; i < 630; ++i) {
        address += "t=1&";
        escaped += "t=1&amp;";
    }
    address += "t=";
    escaped += "t=";
    ASSERT_EQ(address.size(), 2547u);
    ASSERT_EQ(escaped.size(), 5067u);
    const std::string body = buildSetAvTransportUriBody(address);
    EXPECT_EQ(body.size(), 11287u);
    EXPECT_NE(body.find("<CurrentURI>" + escaped + "</CurrentURI>"), std::string::npos);
    EXPECT_NE(body.find("&gt;" + escaped + "&lt;/res&gt;"), std::string::npos);
}

TEST(AvTransportSoap, AddressCannotAddMarkup) {
    const std::string body = buildSetAvTransportUriBody("http://h/a</CurrentURI><x>&y");
    EXPECT_NE(body.find("<CurrentURI>http://h/a&lt;/CurrentURI&gt;&lt;x&gt;&amp;y</CurrentURI>"),
              std::string::npos);
    EXPECT_EQ(body.find("<x>"), std::string::npos);
}

TEST(AvTransportSoap, EmptyControlPathAndHostHeaderSpelling) {
    const std::string stop = buildStopRequest("", kHost);
    EXPECT_EQ(stop.rfind("POST  HTTP/1.1\r\nHost: 192.168.1.20:49152\r\n", 0), 0u);
    EXPECT_EQ(buildPlayRequest("", kHost).rfind("POST  HTTP/1.1\r\nHOST: 192.168.1.20:49152\r\n", 0), 0u);
}

TEST(AvTransportSoap, SafeRequestFields) {
    for (const char* ok : {"", "/upnp/control/rendertransport1", "/ctl?x=1&y=%20", "192.168.1.20:49152"})
        EXPECT_TRUE(isSafeRequestField(ok)) << ok;
    for (const char* bad : {"/a b", "/a\r\nX-Evil: 1", "/a\n", "/\t", "/a\x7f"})
        EXPECT_FALSE(isSafeRequestField(bad));
}
