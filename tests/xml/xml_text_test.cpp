// The escape of text written into XML.
#include "xml/xml_text.h"
#include "xml/xml_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

using namespace mivuno::xml;

// The escape as written, and as the XML library reads it back as an element's text: the text itself, with
// what XML cannot carry as U+FFFD and a CR as the LF that XML's line ends become.
TEST(XmlText, EscapeAndReadBack) {
    struct Case {
        std::string_view in;
        std::string_view escaped;
        std::string_view read;
    } cases[] = {
        {"", "", ""},
        {"a&b<c>d\"e'f", "a&amp;b&lt;c&gt;d&quot;e'f", "a&b<c>d\"e'f"},
        {"&amp;", "&amp;amp;", "&amp;"},
        {"tab\tlf\ncr\r", "tab\tlf\ncr\r", "tab\tlf\ncr\n"},
        {" ", " ", " "},
        {"\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xE4\xB8\xAD\xF0\x9F\x98\x80"},
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD",
         "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},          // a surrogate
        {"\xEF\xBF\xBF", "\xEF\xBF\xBD", "\xEF\xBF\xBD"},  // U+FFFF
        {std::string_view("\0x", 2), "\xEF\xBF\xBDx", "\xEF\xBF\xBDx"},
        {"\xE4\xB8", "\xEF\xBF\xBD\xEF\xBF\xBD", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // cut short
    };
    for (const Case& c : cases) {
        const std::string escaped = escapeXmlText(c.in);
        EXPECT_EQ(escaped, c.escaped) << c.in;
        pugi::xml_document doc;
        ASSERT_TRUE(readXml(doc, "<a>" + escaped + "</a>", {})) << c.in;
        EXPECT_EQ(xmlText(doc.document_element()), c.read) << c.in;
    }
}
