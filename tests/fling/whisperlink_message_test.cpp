#include "fling/whisperlink_message.h"
#include "fling/escape_ampersands.h"
#include "test_kit.h"

#include "platform/files.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

using namespace mivuno::fling;
using mivuno::testkit::fixture;

namespace {

std::uint32_t u32At(const std::string& s, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(s[at])) << 24 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 1])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 2])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(s[at + 3]));
}

// Decodes a message with Debian's Apache Thrift library (strict read) and returns what the script prints.
std::string decodeWithThrift(const std::string& message) {
    char path[] = "/tmp/mivuno-thrift-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) return "mkstemp failed";
    ::close(fd);
    mivuno::platform::writeWholeFile(path, message);
    const std::string command =
        std::string("/usr/bin/python3 ") + MIVUNO_TEST_DIR + "/decode_set_media_source.py " + path + " 2>&1";
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buf[512];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out.append(buf, n);
        ::pclose(p);
    }
    ::unlink(path);
    return out;
}

}  // namespace

TEST(WhisperlinkMessage, HeaderMatchesFixture) {
    EXPECT_EQ(whisperlinkRequestHeader().size(), 334u);
    EXPECT_EQ(std::string(whisperlinkRequestHeader()), fixture("fixtures/whisperlink_header.bin"));
}

TEST(WhisperlinkMessage, CallMatchesFixture) {
    EXPECT_EQ(buildSetMediaSourceCall("http://192.168.1.5:8080/v.mp4?a=1&b=2\n"),
              fixture("fixtures/set_media_source.bin"));
}

TEST(WhisperlinkMessage, LengthsAndAddressField) {
    struct Case {
        std::string address;
        std::size_t escapedLength;
    } cases[] = {
        {"", 0},
        {"http://h/v.mp4", 14},
        {"a&b", 7},                      // each "&" counts as five
        {std::string(1715, 'x'), 1715},  // the old buffer's limit: length field 00 00 06 B3
        {std::string(1000, '&'), 5000},  // far beyond it: sized to the address
    };
    for (const Case& c : cases) {
        const std::string m = buildSetMediaSourceCall(c.address);
        const std::size_t L = c.escapedLength;
        ASSERT_EQ(m.size(), 197 + L + 88);
        EXPECT_EQ(m.substr(26, 3), std::string("\x0b\x00\x01", 3));
        EXPECT_EQ(u32At(m, 29), L);
        EXPECT_EQ(m.substr(33 + L, 7), std::string("\x0b\x00\x02\x00\x00\x00\x58", 7));
        EXPECT_EQ(m.substr(51 + L + 88, 4), std::string("\x00\x00\x00\x8d", 4));
        EXPECT_EQ(m.back(), '\0');
    }
    EXPECT_EQ(buildSetMediaSourceCall(std::string(1715, 'x')).substr(29, 4),
              std::string("\x00\x00\x06\xb3", 4));
    EXPECT_EQ(buildSetMediaSourceCall("").substr(26, 7), std::string("\x0b\x00\x01\x00\x00\x00\x00", 7));
}

TEST(WhisperlinkMessage, ThriftLibraryDecodesTheCall) {
    // Bytes above 0x7F pass as they are (ANSI text, no conversion); the script compares raw bytes.
    const std::string address = "http://10.0.0.2:8080/\xC6\xB5\xB5\xC0.mp4?a=1&b=2\n";
    const std::string decoded = decodeWithThrift(buildSetMediaSourceCall(address));
    EXPECT_EQ(
        decoded,
        "name=setMediaSource type=1 seqid=1\n"
        "1 string 687474703a2f2f31302e302e302e323a383038302fc6b5b5c02e6d70343f613d3126616d703b623d320a\n"
        "2 string {\"title\":\"TevaroMivuno\",\"description\":\"\",\"type\":\"video/mp4\",\"poster\":\"\","
        "\"noreplay\":true}\n"
        "3 bool True\n"
        "4 bool False\n"
        "5 string {\"Manufacturer\":\"Google\",\"DeviceModel\":\"Pixel\",\"OSVersion\":\"Android-11\","
        "\"PackageName\":\"Android-com.tevaro\",\"FlingSDKVersion\":\"Android-1.4.0\"}\n"
        "end rest=0\n");
}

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
