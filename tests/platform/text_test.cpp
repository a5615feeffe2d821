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

TEST(Text, UnmappableBecomesQuestionMark) {
    struct Case {
        std::string utf8;
        std::string ansi;
    } cases[] = {
        {"a\xF0\x9F\x98\x80"
         "b",
         "a?b"},                   // an emoji: no code page 936 form, passed over whole
        {"\xE2\x82\xAC", "\x80"},  // the euro sign is 0x80 in code page 936
        {"x\xC3\x28", "x?("},      // a malformed sequence: one "?" per bad byte
        {"\xE6\x8A", "??"},        // cut at the end: one "?" per byte of the broken sequence
    };
    for (const auto& c : cases) EXPECT_EQ(utf8ToAnsi(c.utf8), c.ansi) << c.utf8;
}

TEST(Text, Utf16Conversions) {
    EXPECT_EQ(utf8ToUtf16("A\xE6\x8A\x95\xF0\x9F\x98\x80"), (std::u16string{u'A', 0x6295, 0xD83D, 0xDE00}));
    EXPECT_EQ(utf16ToUtf8(std::u16string{u'A', 0x6295, 0xD83D, 0xDE00}), "A\xE6\x8A\x95\xF0\x9F\x98\x80");
    EXPECT_EQ(utf16ToUtf8(std::u16string{0xD800, u'x'}), "\xEF\xBF\xBDx");  // lone surrogate
    EXPECT_EQ(utf8ToUtf16("\xFF"), std::u16string(1, 0xFFFD));
    EXPECT_EQ(utf16ToAnsi(std::u16string{0xD83D, 0xDE00, u'z'}), "?z");
}
