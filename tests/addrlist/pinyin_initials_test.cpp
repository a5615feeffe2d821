// The pinyin initials of channel names and the remote page's search over names and initials.
#include "addrlist/pinyin_initials.h"

#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace mivuno::addrlist {
namespace {

std::string ansi(const char* utf8) {
    return platform::utf8ToAnsi(utf8);
}

struct InitialsCase {
    const char* name;  // UTF-8
    const char* initials;
};

TEST(PinyinInitials, CommonChannelNames) {
    const InitialsCase cases[] = {
        {"CCTV-1 综合", "cctv1zh"},
        {"湖南卫视", "hnws"},
        {"东方卫视", "dfws"},
        {"北京卫视", "bjws"},
        {"浙江卫视", "zjws"},
        {"江苏卫视", "jsws"},
        {"广东卫视", "gdws"},
        {"深圳卫视", "szws"},
        {"凤凰中文", "fhzw"},
        {"重庆卫视", "cqws"},
        {"CCTV5+ 体育赛事", "cctv5tyss"},
    };
    for (const InitialsCase& c : cases) EXPECT_EQ(pinyinInitials(ansi(c.name)), c.initials) << c.name;
}

TEST(PinyinInitials, EdgesOfEachLetterOfLevelOne) {
    // The first hanzi of each letter and the last one of the letter before it.
    const InitialsCase cases[] = {
        {"啊澳", "aa"}, {"芭怖", "bb"}, {"擦错", "cc"}, {"搭堕", "dd"}, {"蛾贰", "ee"}, {"发咐", "ff"},
        {"噶过", "gg"}, {"哈祸", "hh"}, {"击骏", "jj"}, {"喀阔", "kk"}, {"垃络", "ll"}, {"妈穆", "mm"},
        {"拿诺", "nn"}, {"哦沤", "oo"}, {"啪瀑", "pp"}, {"期群", "qq"}, {"然弱", "rr"}, {"撒所", "ss"},
        {"塌唾", "tt"}, {"挖误", "ww"}, {"昔迅", "xx"}, {"压孕", "yy"}, {"匝座", "zz"},
    };
    for (const InitialsCase& c : cases) EXPECT_EQ(pinyinInitials(ansi(c.name)), c.initials) << c.name;
}

TEST(PinyinInitials, WhatHasNoInitialIsDropped) {
    const InitialsCase cases[] = {
        {"", ""},           {"-+ ()[]", ""}, {"ABC xyz 09", "abcxyz09"},
        {"（高清）", "gq"},  // full-width brackets are GBK symbols, not hanzi
        {"鑫", ""},          // level 2 and not in the exception table
        {"한국 TV", "tv"},   // four-byte GB18030 forms
    };
    for (const InitialsCase& c : cases) EXPECT_EQ(pinyinInitials(ansi(c.name)), c.initials) << c.name;
    // A lead byte cut off by the end of the text, and a lead byte with a trail outside the hanzi rows.
    EXPECT_EQ(pinyinInitials(std::string("a\xB0", 2)), "a");
    EXPECT_EQ(pinyinInitials(std::string("\xB0\x40z", 3)), "z");
}

TEST(NameMatchesQuery, NamesAndInitials) {
    struct Case {
        const char* query;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        {"hnws", "湖南卫视", true},
        {"HNWS", "湖南卫视", true},
        {"hn", "湖南卫视", true},
        {"ws", "湖南卫视", true},
        {"hnwx", "湖南卫视", false},
        {"湖南", "湖南卫视", true},
        {"卫视", "浙江卫视", true},
        {"湖北", "湖南卫视", false},
        {"cctv", "CCTV-1 综合", true},
        {"cctv-1", "CCTV-1 综合", true},
        {"cctv1", "CCTV-1 综合", true},
        {"1z", "CCTV-1 综合", true},
        {"", "凤凰中文", true},
        {"fhzw", "凤凰中文", true},
        {"zw", "东方卫视", false},
        // GBK trail bytes in the ASCII range are never taken for ASCII: 丂 is 81 40 ('@'), 丄 81 41 ('A'),
        // 乤 81 61 ('a'), 乗 81 5C ('\\').
        {"@", "丂", false},
        {"a", "丄", false},
        {"a", "乤", false},
        {"\\", "乗", false},
        {"乤", "x乤", true},
        {"视 ", "卫视 HD", true},
        {"hd", "卫视 HD", true},
        {"视h", "卫视 HD", false},
        {"ws hd", "卫视 HD", false},
        {"视 hd", "卫视 HD", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(nameMatchesQuery(c.query, ansi(c.name)), c.matches) << c.query << " in " << c.name;
}

}  // namespace
}  // namespace mivuno::addrlist
