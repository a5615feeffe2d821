#include "addrlist/list_text.h"
#include "addrlist/ascii_runs.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace mivuno::addrlist;
using namespace std::string_literals;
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
        {"UTF-16 little-endian", bytes({0xFF, 0xFE, 0x32, 0x75, 0x2C, 0x00, 0x75, 0x00}), A("甲,u")},
        {"UTF-16 big-endian", bytes({0xFE, 0xFF, 0x75, 0x32, 0x00, 0x2C, 0x00, 0x75}), A("甲,u")},
        {"a UTF-16 mark alone", "\xFF\xFE", ""},
        {"UTF-16 with an odd byte count", bytes({0xFF, 0xFE, 0x61, 0x00, 0x62}), "a?"},
        {"a lone UTF-16 surrogate", bytes({0xFF, 0xFE, 0x00, 0xD8, 0x61, 0x00}), "?a"},
        {"marked UTF-8 that is malformed keeps its mark's word",
         "\xEF\xBB\xBF"
         "ab\xE7\x94",
         "ab??"},
        // Unmarked bytes that are no UTF-8 are read as code page 936, whose two-byte characters keep their
        // bytes in the ANSI code page: no non-ASCII character is lost ("??,u").
        {"code page 936 without a mark", "\xBA\xFE\xC4\xCF\xCE\xC0\xCA\xD3,u",
         "\xBA\xFE\xC4\xCF\xCE\xC0\xCA\xD3,u"},
        {"EF BB and another byte is no mark but code page 936", "\xEF\xBBx", "\xEF\xBBx"},
        {"one malformed UTF-8 byte makes the whole text code page 936", "\xE6\x8A\x95,ab\xE7\x94",
         "\xE6\x8A?,ab\xE7\x94"},
        {"bytes that are no character of code page 936", bytes({0x01, 0xFF, 0x80, 0x02}),
         "\x01?\xA2\xE3\x02"},
        // Characters outside code page 936 never become "?": the ANSI code page carries them.
        {"Korean and a football", "\xED\x95\x9C\xEA\xB5\xAD \xE2\x9A\xBD,u",
         "\x83\x36\x84\x33\x82\x37\xF4\x30 \x81\x37\xB5\x31,u"},
        {"an emoji", "\xF0\x9F\x98\x80,u", "\x94\x39\xFC\x36,u"},
        {"the same through UTF-16", bytes({0xFF, 0xFE, 0x5C, 0xD5, 0x3D, 0xD8, 0x00, 0xDE}),
         "\x83\x36\x84\x33\x94\x39\xFC\x36"},
        // A NUL is dropped; it never ends the text, so no row after it is lost.
        {"a NUL in UTF-8", "a,b\0\r\nc,d"s, "a,b\r\nc,d"},
        {"a NUL in code page 936", "\xC1\xD0\0,u\r\n\xFF"s, "\xC1\xD0,u\r\n?"},
        {"NUL units of UTF-16", bytes({0xFF, 0xFE, 0x61, 0x00, 0x00, 0x00, 0x62, 0x00}), "ab"},
        {"UTF-16 without a mark read as UTF-8 keeps its ASCII", "a\0,\0b\0\r\0\n\0"s, "a,b\r\n"},
        {"binary bytes after a NUL", bytes({0x00, 0x01, 0xFF}), "\x01?"},
        // UTF-16 without its mark is told by the NUL high bytes of its ASCII characters.
        {"UTF-16 little-endian without a mark",
         bytes({0x32, 0x75, 0x2C, 0x00, 0x75, 0x00, 0x0D, 0x00, 0x0A, 0x00}), A("甲,u\r\n")},
        {"UTF-16 big-endian without a mark",
         bytes({0x75, 0x32, 0x00, 0x2C, 0x00, 0x75, 0x00, 0x0D, 0x00, 0x0A}), A("甲,u\r\n")},
        {"UTF-32 little-endian",
         bytes({0xFF, 0xFE, 0x00, 0x00, 0x32, 0x75, 0x00, 0x00, 0x2C, 0x00, 0x00, 0x00, 0x00, 0xF6, 0x01,
                0x00}),
         A("甲,😀")},
        {"UTF-32 big-endian", bytes({0x00, 0x00, 0xFE, 0xFF, 0x00, 0x00, 0x75, 0x32, 0x00, 0x00, 0x00, 0x2C}),
         A("甲,")},
        {"UTF-32 that is no character, and a cut last unit",
         bytes({0xFF, 0xFE, 0x00, 0x00, 0x00, 0xD8, 0x00, 0x00, 0x61, 0x00, 0x00, 0x00, 0x62}), "?a?"},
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
// the whole text, on random mixes of ASCII and digits, two- and four-byte ANSI characters (and four-byte
// forms that are cut or out of range), UTF-8 sequences and stray bytes.
TEST(ListConversions, SameAsConvertingTheWholeText) {
    std::mt19937 rng(5);
    const char* pieces[] = {"a",
                            ",",
                            "\r\n",
                            "@",
                            "\xC1\xD0",
                            "\xB1\x40",
                            "\x81",
                            "\xFF",
                            "\x80",
                            "\xE7\x94\xB2",
                            "\xE7\x94",
                            "\xF0\x9F\x98\x80",
                            "\xED\xA0\x80",
                            "\x01",
                            "\xFE\x91",
                            "5",
                            "\x81\x30\x81\x30",
                            "\x83\x36\x84\x33",
                            "\x94\x39\xFC\x36",
                            "\x84\x31\xA5\x30",
                            "\xE3\x32\x9A\x35",
                            "\x81\x30",
                            "\x81\x30\x81",
                            "\xED\x95\x9C"};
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
