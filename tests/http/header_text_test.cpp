/*
 * Checks the small text helpers for HTTP headers and URLs with literal input, including the near
 * misses they must refuse. They are called directly and keep nothing between calls, so each
 * expectation stands alone.
 */
#include "http/header_text.h"

#include <gtest/gtest.h>

namespace mivuno::http {
namespace {

TEST(HeaderText, HeaderValueByNameInAnyCase) {
    // The header mixes CR LF with bare LF and holds a line without a colon, which must be passed
    // over without hiding the SERVER line after it.
    const std::string head =
        "HTTP/1.1 200 OK\r\nContent-Type:  text/xml \r\nX-Empty:\r\nno colon here\nSERVER: a: b\n\r\n"
        "Late: after the empty line\r\n";
    EXPECT_EQ(headerValue(head, "content-type"), "text/xml");
    EXPECT_EQ(headerValue(head, "x-empty"), "");
    EXPECT_EQ(headerValue(head, "Server"), "a: b");
    EXPECT_FALSE(headerValue(head, "Late"));
    // A name that spans a line end must not match, even though these exact bytes stand in front of
    // a colon in the header.
    EXPECT_FALSE(headerValue(head, "HTTP/1.1 200 OK\r\nContent-Type"));
    EXPECT_FALSE(headerValue("Content-Type: x\r\n\r\n", "Content-Type"));  // the first line is the status
}

TEST(HeaderText, TokensNumbersAndCase) {
    EXPECT_TRUE(hasToken("TE, Close", "close"));
    EXPECT_TRUE(hasToken("keep-alive", "Keep-Alive"));
    EXPECT_FALSE(hasToken("closed, x", "close"));
    EXPECT_FALSE(hasToken("", "close"));
    EXPECT_EQ(parseDecimal("0"), 0u);
    EXPECT_EQ(parseDecimal("123456789012345678"), 123456789012345678u);
    // Eighteen digits are the most accepted. This number has nineteen and is refused although it
    // would fit in 64 bits, so a digit count is enough to rule out overflow.
    EXPECT_FALSE(parseDecimal("1234567890123456789"));
    EXPECT_FALSE(parseDecimal(""));
    EXPECT_FALSE(parseDecimal("+1"));
    EXPECT_FALSE(parseDecimal("1 "));
    EXPECT_TRUE(equalsIgnoringCase("Content-Length", "cONTENT-lENGTH"));
    EXPECT_FALSE(equalsIgnoringCase("Content-Length", "Content-Lengt"));
    EXPECT_EQ(trimBlanks(" \tvalue \r"), "value");
}

TEST(HeaderText, SplitUrl) {
    struct Case {
        const char* url;
        bool ok;
        const char* scheme;
        const char* hostPort;
        const char* path;
    } cases[] = {
        {"http://10.0.0.7:49152/desc.xml?a=b", true, "http", "10.0.0.7:49152", "/desc.xml?a=b"},
        {"http://10.0.0.7", true, "http", "10.0.0.7", "/"},
        {"HTTP://host/", true, "HTTP", "host", "/"},
        {"/relative://x", false, "", "", ""},
        {"desc.xml", false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        const auto parts = splitUrl(c.url);
        ASSERT_EQ(parts.has_value(), c.ok);
        // A refused URL leaves parts empty, and reading through it below would be undefined.
        if (!c.ok) continue;
        EXPECT_EQ(parts->scheme, c.scheme);
        EXPECT_EQ(parts->hostPort, c.hostPort);
        EXPECT_EQ(parts->path, c.path);
    }
}

}  // namespace
}  // namespace mivuno::http
