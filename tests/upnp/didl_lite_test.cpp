// The SetAVTransportURI body and its DIDL-Lite metadata: byte for byte against a fixture, and read back by a
// real XML parser (Python's minidom) for addresses and titles that need escaping at both levels.
#include "upnp/didl_lite.h"
#include "child_process.h"
#include "platform/files.h"
#include "test_kit.h"
#include "upnp/avtransport_control.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace mivuno::cast;
using namespace mivuno::upnp;
using mivuno::server::MediaClass;
using mivuno::server::MediaType;
using mivuno::testkit::fixture;

namespace {

const MediaType kMp4{"video/mp4", MediaClass::video};
const MediaType kSubRip{"application/x-subrip", MediaClass::subtitle};

// Fields not passed in keep MediaOffer's defaults; an empty type means that the media type isn't
// known.
MediaOffer offer(std::string address, std::string title, std::optional<MediaType> type) {
    MediaOffer o;
    o.address = std::move(address);
    o.title = std::move(title);
    o.type = type;
    return o;
}

// A single dash stands for an empty value. Otherwise two digits make one byte, so e4b8ad becomes
// three bytes, and an odd last digit is ignored. Hex keeps a value with line breaks on one output
// line.
std::string unhex(const std::string& hex) {
    if (hex == "-") return "";
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// What minidom read from each body: per body, key -> values in document order.
using Parsed = std::vector<std::map<std::string, std::vector<std::string>>>;

// Writes each body to its own file, hands all the paths to one Python process and sorts its output
// lines by the body number they start with.
Parsed parseWithMinidom(const std::vector<std::string>& bodies) {
    // Declared before the process object, so it is destroyed after it and the files outlast their
    // reader.
    mivuno::testkit::TempDir dir("mivuno-didl");
    std::vector<std::string> argv = {"/usr/bin/python3", std::string(MIVUNO_TEST_DIR) + "/parse_set_uri.py"};
    for (std::size_t i = 0; i < bodies.size(); ++i) {
        const std::string path = dir.file("body" + std::to_string(i) + ".xml");
        EXPECT_TRUE(mivuno::platform::writeWholeFile(path, bodies[i]));
        argv.push_back(path);
    }
    mivuno::testkit::ChildProcess python(argv);
    EXPECT_TRUE(python.started());
    // One map for every body from the start, so callers can index by body even when the script
    // printed nothing for it.
    Parsed parsed(bodies.size());
    while (const std::optional<std::string> line = python.readLine(20000)) {
        // A line is body number, key and hex value: 0 uri 6162 adds ab to the uri values of body
        // 0. Without any blank, first + 1 wraps round to 0, still a valid place to search from,
        // and the check below drops the line.
        const std::size_t first = line->find(' ');
        const std::size_t second = line->find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::size_t index = std::stoul(line->substr(0, first));
        if (index < parsed.size())
            parsed[index][line->substr(first + 1, second - first - 1)].push_back(
                unhex(line->substr(second + 1)));
    }
    EXPECT_EQ(python.wait(20000), 0);
    return parsed;
}

}  // namespace

TEST(DidlLite, SetUriRequestWithSubtitleMatchesFixture) {
    MediaOffer o = offer("http://192.168.1.5:8080/movie.mp4", "movie.mp4", kMp4);
    o.subtitle = SubtitleOffer{"http://192.168.1.5:8080/movie.srt", kSubRip};
    EXPECT_EQ(setAvTransportUriRequest({"/upnp/control/rendertransport1", "192.168.1.20:49152", {}}, o),
              fixture("fixtures/control/set_uri_subtitle_request.http"));
}

TEST(DidlLite, DocumentByteForByte) {
    // The document stands alone here, so its text is escaped once; inside the SOAP body it is
    // escaped again. Quotes are escaped even in element text, where XML would allow them as they
    // are.
    EXPECT_EQ(
        buildDidlLite(
            offer("http://h/a?x=1&y=\"2\"", "Tom & <Jerry>", MediaType{"audio/mpeg", MediaClass::audio})),
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
        "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:sec=\"http://www.sec.co.kr/\" xmlns:pv=\"http://www.pv.com/pvns/\" "
        "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"><item id=\"id\" parentID=\"0\" restricted=\"0\">"
        "<dc:title>Tom &amp; "
        "&lt;Jerry&gt;</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
        "<res protocolInfo=\"http-get:*:audio/mpeg:DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
        "DLNA.ORG_FLAGS=01700000000000000000000000000000\" sec:URIType=\"public\">"
        "http://h/a?x=1&amp;y=&quot;2&quot;</res></item></DIDL-Lite>");
}

TEST(DidlLite, ProtocolInfoTypeAndTheRetryAfter714) {
    const MediaOffer known = offer("http://h/a.mp4", "a", kMp4);
    const MediaOffer unknown = offer("http://h/live", "live", std::nullopt);
    EXPECT_EQ(protocolInfoType(known, ProtocolInfoType::asKnown), "video/mp4");
    EXPECT_EQ(protocolInfoType(known, ProtocolInfoType::wildcard), "video/*");
    EXPECT_EQ(protocolInfoType(unknown, ProtocolInfoType::asKnown), "video/*");
    EXPECT_EQ(retryAfterIllegalType(known, ProtocolInfoType::asKnown), ProtocolInfoType::wildcard);
    EXPECT_EQ(retryAfterIllegalType(known, ProtocolInfoType::wildcard), ProtocolInfoType::asKnown);
    EXPECT_EQ(retryAfterIllegalType(unknown, ProtocolInfoType::asKnown), std::nullopt);
    EXPECT_NE(buildDidlLite(known, ProtocolInfoType::wildcard)
                  .find("protocolInfo=\"http-get:*:video/*:DLNA.ORG_OP=01;"),
              std::string::npos);
}

// The do and while (false) make the macro a single statement that takes a semicolon, so it also
// fits under an if without braces.
#define MIVUNO_REQUIRE_SYSTEM_PYTHON()                                                 \
    do {                                                                               \
        if (!std::filesystem::exists("/usr/bin/python3"))                              \
            MIVUNO_SKIP_OR_FAIL("/usr/bin/python3 (Debian python3) is not installed"); \
    } while (false)

// Addresses and titles that need escaping: the body and the metadata it carries both parse, and the parser
// gives back exactly the address and title that went in.
TEST(DidlLite, BodyAndMetadataParseAndGiveTheAddressBack) {
    MIVUNO_REQUIRE_SYSTEM_PYTHON();
    struct Case {
        std::string address;
        std::string title;
        std::optional<MediaType> type;
        const char* protocolInfo;
        const char* upnpClass;
    };
    // A literal entity in the first address and the third title must come back as typed, not
    // decoded once more. The third title also holds the CDATA end mark, which XML text may not
    // contain unescaped, and the percent codes in the third address must stay undecoded.
    const std::vector<Case> cases = {
        {"http://192.168.1.5:8080/live?a=1&b=2&amp;c", "直播 & 新闻", std::nullopt,
         "http-get:*:video/*:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000",
         "object.item.videoItem"},
        {"http://10.0.0.9/x?q=<script>\"&'", "\"quoted\" <b>bold</b> 'it'", kMp4,
         "http-get:*:video/mp4:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000",
         "object.item.videoItem"},
        {"http://10.0.0.9/%E4%B8%AD.png", "中央电视台]]>&lt;", MediaType{"image/png", MediaClass::image},
         "http-get:*:image/png:DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000",
         "object.item.imageItem.photo"},
    };
    std::vector<std::string> bodies;
    for (const Case& c : cases) bodies.push_back(setAvTransportUriBody(offer(c.address, c.title, c.type)));
    MediaOffer subtitled =
        offer("http://10.0.0.9/m.mkv?a&b", "m", MediaType{"video/x-matroska", MediaClass::video});
    subtitled.subtitle =
        SubtitleOffer{"http://10.0.0.9/m.vtt?a&b", MediaType{"text/vtt", MediaClass::subtitle}};
    // Added last, so its results are at index 3, after the three cases.
    bodies.push_back(setAvTransportUriBody(subtitled));

    const Parsed parsed = parseWithMinidom(bodies);
    ASSERT_EQ(parsed.size(), 4u);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const auto& p = parsed[i];
        // The streamed message is evaluated only when the check fails, so at() isn't called for an
        // absent error key.
        ASSERT_EQ(p.count("error"), 0u) << p.at("error")[0] << "\n" << bodies[i];
        // uri comes from the outer body and res from the metadata within it, so the address has to
        // survive both one and two levels of escaping. Comparing whole lists also proves that each
        // key occurs once.
        EXPECT_EQ(p.at("uri"), std::vector<std::string>{cases[i].address});
        EXPECT_EQ(p.at("res"), std::vector<std::string>{cases[i].address});
        EXPECT_EQ(p.at("title"), std::vector<std::string>{cases[i].title});
        EXPECT_EQ(p.at("protocolInfo"), std::vector<std::string>{cases[i].protocolInfo});
        EXPECT_EQ(p.at("class"), std::vector<std::string>{cases[i].upnpClass});
    }
    const auto& s = parsed[3];
    ASSERT_EQ(s.count("error"), 0u) << s.at("error")[0];
    // The media's resource comes before the subtitle's, whose protocolInfo ends in a plain star
    // with no DLNA fields.
    EXPECT_EQ(s.at("res"),
              (std::vector<std::string>{"http://10.0.0.9/m.mkv?a&b", "http://10.0.0.9/m.vtt?a&b"}));
    EXPECT_EQ(s.at("protocolInfo")[1], "http-get:*:text/vtt:*");
    EXPECT_EQ(s.at("caption"), std::vector<std::string>{"vtt http://10.0.0.9/m.vtt?a&b"});
}

// Text that XML cannot carry (bytes that are not UTF-8, control characters) becomes U+FFFD, so the body stays
// well-formed whatever a list file held.
TEST(DidlLite, TextXmlCannotCarryStaysWellFormed) {
    MIVUNO_REQUIRE_SYSTEM_PYTHON();
    const std::vector<std::string> bodies = {setAvTransportUriBody(
        offer("http://10.0.0.9/a\x01.mp4", std::string("\xD6\xD0\xCE\xC4 GBK\x1b"), kMp4))};
    const Parsed parsed = parseWithMinidom(bodies);
    ASSERT_EQ(parsed.size(), 1u);
    ASSERT_EQ(parsed[0].count("error"), 0u) << parsed[0].at("error")[0];
    EXPECT_EQ(parsed[0].at("uri")[0], "http://10.0.0.9/a\xEF\xBF\xBD.mp4");
    // D6, D0, CE and C4 each start a two-byte sequence in UTF-8, but none is followed by a
    // continuation byte, so each is replaced separately: four marks, and a fifth for the control
    // character 1B.
    EXPECT_EQ(parsed[0].at("title")[0], "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD GBK\xEF\xBF\xBD");
}

// An offer with empty metadata: the address alone, CurrentURIMetaData present and empty.
TEST(DidlLite, EmptyMetadataLeavesCurrentUriMetaDataEmpty) {
    MediaOffer bare = offer("http://10.0.0.9/a.mp4?x&y", "a", kMp4);
    // The flag wins over the title and type, which are set here and still must not appear.
    bare.emptyMetadata = true;
    const std::string body = setAvTransportUriBody(bare);
    EXPECT_NE(body.find("<CurrentURI>http://10.0.0.9/a.mp4?x&amp;y</CurrentURI>"), std::string::npos) << body;
    EXPECT_NE(body.find("<CurrentURIMetaData></CurrentURIMetaData>"), std::string::npos) << body;
    EXPECT_EQ(body.find("DIDL"), std::string::npos) << body;
}
