#include "addrlist/list_text.h"
#include "addrlist/ascii_runs.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace mivuno::addrlist;
using mivuno::addrlist::testing::A;
using mivuno::addrlist::testing::fixture;

namespace {

std::string bytes(std::initializer_list<int> list) {
    std::string s;
    for (int b : list) s += static_cast<char>(b);
    return s;
}

struct DecodeCase {
    const char* what;
    std::string in;
    std::string out;  // ANSI
};

TEST(DecodeListText, Table) {
    const DecodeCase cases[] = {
        {"empty text stays empty", "", ""},
        {"a single byte is unmarked", "a", "a"},
        {"plain ASCII is taken unchanged", "a,b\r\nc,d\r\n", "a,b\r\nc,d\r\n"},
        {"the UTF-8 mark is dropped",
         "\xEF\xBB\xBF"
         "a,b\r\n",
         "a,b\r\n"},
        {"the UTF-8 mark alone", "\xEF\xBB\xBF", ""},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "甲,乙",
         A("甲,乙")},
        {"UTF-8 without a mark", "湖南卫视,u", A("湖南卫视,u")},
        {"EF BB and another byte is no mark", "\xEF\xBBx", "??x"},
        {"UTF-16 little-endian", bytes({0xFF, 0xFE, 0x32, 0x75, 0x2C, 0x00, 0x75, 0x00}), A("甲,u")},
        {"UTF-16 big-endian", bytes({0xFE, 0xFF, 0x75, 0x32, 0x00, 0x2C, 0x00, 0x75}), A("甲,u")},
        {"a UTF-16 mark alone", "\xFF\xFE", ""},
        {"UTF-16 with an odd byte count", bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), "a?"},
        {"UTF-16 ends at its first NUL", bytes({0xFF, 0xFE, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00}), "a"},
        {"a lone UTF-16 surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x61, 0x00}), "?a"},
        {"UTF-8 ends at its first NUL", std::string("a,b\0c,d", 7), "a,b"},
        {"code page 936 bytes keep only their ASCII", "\xC1\xD0,u", "??,u"},
        {"truncated UTF-8 at the end", "ab\xE7\x94", "ab??"},
        {"a character the code page lacks", "\xF0\x9F\x98\x80,u", "?,u"},
        {"binary bytes", bytes({0x01, 0xFF, 0x80, 0x02}), "\x01??\x02"},
        {"binary bytes after a NUL are no text", bytes({0x00, 0x01, 0xFF}), ""},
    };
    for (const DecodeCase& c : cases) EXPECT_EQ(decodeListText(c.in), c.out) << c.what;
}

TEST(DecodeListText, MarksOfEveryFixtureGiveTheSameText) {
    const std::string expected =
        A("频道,地址\r\n\r\nCCTV1,http://iptv.example.net/live/cctv1.m3u8\r\n"
          "湖南卫视,http://[2001:db8::10]/live/hunan.m3u8?a=1,b=2\r\n");
    EXPECT_EQ(listTextMark(fixture("utf8_mark.txt")), ListTextMark::utf8);
    EXPECT_EQ(listTextMark(fixture("utf16le_mark.txt")), ListTextMark::utf16le);
    EXPECT_EQ(listTextMark(fixture("utf16be_mark.txt")), ListTextMark::utf16be);
    EXPECT_EQ(listTextMark("\xEF\xBB"), ListTextMark::none);
    EXPECT_EQ(decodeListText(fixture("utf8_mark.txt")), expected);
    EXPECT_EQ(decodeListText(fixture("utf16le_mark.txt")), expected);
    EXPECT_EQ(decodeListText(fixture("utf16be_mark.txt")), expected);
}

}  // namespace

namespace {

// The list's conversions pass ASCII by and convert the other runs in one call: the same result as converting
// the whole text, on random mixes of ASCII, code page 936 pairs, UTF-8 sequences and stray bytes.
TEST(ListConversions, SameAsConvertingTheWholeText) {
    std::mt19937 rng(5);
    const char* pieces[] = {
        "a",       ",",    "\r\n",         "@",        "\xC1\xD0",         "\xB1\x40",     "\x81",
        "\xFF",    "\x80", "\xE7\x94\xB2", "\xE7\x94", "\xF0\x9F\x98\x80", "\xED\xA0\x80", "\x01",
        "\xFE\x91"};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int n = static_cast<int>(rng() % 24); n > 0; --n) text += pieces[rng() % std::size(pieces)];
        ASSERT_EQ(listUtf8ToAnsi(text), mivuno::platform::utf8ToAnsi(text)) << round;
        ASSERT_EQ(listAnsiToUtf8(text), mivuno::platform::ansiToUtf8(text)) << round;
    }
    // Found by the fuzzer: FE 91 has no character, so the converter passes over FE and reads 91 61 as one.
    const std::string found(
        "\xFF\xFE\x06\x01\x00\x00\x0D;\x00\x00\xFF\xFE\x91"
        "a\x00\x00",
        16);
    EXPECT_EQ(listAnsiToUtf8(found), mivuno::platform::ansiToUtf8(found));
    EXPECT_EQ(listUtf8ToAnsi(found), mivuno::platform::utf8ToAnsi(found));
}

}  // namespace
