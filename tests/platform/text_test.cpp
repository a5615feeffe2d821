#include "platform/text.h"

#include <gtest/gtest.h>

using namespace mivuno::platform;

TEST(Text, AnsiUtf8RoundTrip) {
    // "投屏" in code page 936 and in UTF-8.
    const std::string gbk = "\xCD\xB6\xC6\xC1";
    const std::string utf8 = "\xE6\x8A\x95\xE5\xB1\x8F";
    EXPECT_EQ(ansiToUtf8(gbk), utf8);
    EXPECT_EQ(utf8ToAnsi(utf8), gbk);
    EXPECT_EQ(ansiToUtf8("plain ascii"), "plain ascii");
    EXPECT_EQ(utf16ToAnsi(ansiToUtf16(gbk + "x")), gbk + "x");
}

// The ANSI code page is GB18030: characters code page 936 lacks take their four-byte forms and come back
// whole, never as "?".
TEST(Text, EveryCharacterHasAnAnsiForm) {
    struct Case {
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a\x94\x39\xFC\x36"
         "b"},  // an emoji
        {"\xED\x95\x9C\xEA\xB5\xAD \xE2\x9A\xBD",
         "\x83\x36\x84\x33\x82\x37\xF4\x30 \x81\x37\xB5\x31"},  // "한국 ⚽"
        {"\xE2\x82\xAC", "\xA2\xE3"},                           // the euro sign
        {"\xE6\x8A\x95", "\xCD\xB6"},  // a character of code page 936 keeps its two bytes
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
        EXPECT_EQ(ansiToUtf8(c.ansi), c.utf8) << c.utf8;
        EXPECT_EQ(utf16ToAnsi(utf8ToUtf16(c.utf8)), c.ansi) << c.utf8;
    }
}

TEST(Text, MalformedBecomesAReplacement) {
    struct Case {
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"x\xC3\x28", "x?("},     // a malformed sequence: one "?" per bad byte
        {"\xE6\x8A", "??"},       // cut at the end: one "?" per byte of the broken sequence
        {"\xED\xA0\x80", "???"},  // a surrogate is no character
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
    EXPECT_EQ(ansiToUtf8("a\xFF\x81\x30\x81"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "0\xEF\xBF\xBD");
}

TEST(Text, CodePage936ToAnsi) {
    EXPECT_EQ(codePage936ToAnsi("\xCD\xB6\xC6\xC1,u"), "\xCD\xB6\xC6\xC1,u");  // "投屏" keeps its bytes
    EXPECT_EQ(codePage936ToAnsi("\x80"), "\xA2\xE3");  // 0x80 is the euro sign in code page 936 alone
    EXPECT_EQ(codePage936ToAnsi("a\xFF\xCD"), "a??");  // no character, and a lead byte cut off
    EXPECT_EQ(codePage936ToAnsi("plain"), "plain");
}

TEST(Text, IsUtf8) {
    const std::pair<std::string, bool> cases[] = {
        {"", true},
        {"plain ascii text longer than eight", true},
        {"\xE6\x8A\x95\xF0\x9F\x98\x80", true},
        {"0123456789abcde\xE6\x8A\x95", true},
        {"0123456789abcde\xE6\x8A", false},  // cut at the end
        {"\xCD\xB6\xC6\xC1", false},         // code page 936
        {"\xC0\x80", false},                 // overlong
        {"\xED\xA0\x80", false},             // a surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
    };
    for (const auto& [bytes, utf8] : cases) EXPECT_EQ(isUtf8(bytes), utf8) << bytes;
}

TEST(Text, AnsiCharLength) {
    struct Case {
        std::string text;
        std::size_t at, length;
    } cases[] = {
        {"a", 0, 1},
        {"\xCD\xB6", 0, 2},
        {"\xB1\x40", 0, 2},  // a trail that is an ASCII letter
        {"\x94\x39\xFC\x36", 0, 4},
        {"\x94\x39\xFC", 0, 1},  // a four-byte form cut off
        {"\x94\x39x6", 0, 1},
        {"\x80", 0, 1},
        {"\xFF\x40", 0, 1},
        {"\xCD", 0, 1},  // a lead byte at the end
        {"a\xCD\xB6", 1, 2},
    };
    for (const Case& c : cases) EXPECT_EQ(ansiCharLength(c.text, c.at), c.length) << c.text;
}

TEST(Text, Utf16Conversions) {
    EXPECT_EQ(utf8ToUtf16("A\xE6\x8A\x95\xF0\x9F\x98\x80"), (std::u16string{u'A', 0x6295, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'A', 0x6295, 0xD83D, 0xDE00}), "A\xE6\x8A\x95\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // lone surrogate
    EXPECT_EQ(utf8ToUtf16("\xFF"), std::u16string(1, 0xFFFD));
    EXPECT_EQ(utf16ToAnsi(std::u16string{0xD83D, 0xDE00, u'z'}), "\x94\x39\xFC\x36z");
}
