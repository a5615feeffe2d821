/*
 * Checks two string helpers: one replaces a single character throughout a text with an entity, the
 * other accepts or refuses text meant for the head of an HTTP request.
 */
#include "cast/avtransport_soap.h"
#include "cast/escape_ampersands.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;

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

TEST(AvTransportSoap, SafeRequestFields) {
    for (const char* ok : {"", "/upnp/control/rendertransport1", "/ctl?x=1&y=%20", "192.168.1.20:49152"})
        EXPECT_TRUE(isSafeRequestField(ok)) << ok;
    // A space would split the request line and a line break would begin another header; tab and
    // DEL are refused as well.
    for (const char* bad : {"/a b", "/a\r\nX-Evil: 1", "/a\n", "/\t", "/a\x7f"})
        EXPECT_FALSE(isSafeRequestField(bad));
}
