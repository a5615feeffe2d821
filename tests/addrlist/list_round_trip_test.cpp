// What each list form writes is what its reader reads back: the texts that broke a list (a comma in a TXT
// name or group, a '"' in an M3U value, a '#' that split a TXT line, an address that begins with '#', a
// label on an M3U address line, lines after the last M3U entry), and random changes to real lists, read,
// written and read again.
#include "addrlist/list_export.h"
#include "addrlist/list_reader.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/source_text.h"
#include "addrlist/txt_list.h"
#include "addrlist/vector_row_list.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace mivuno::addrlist;
using mivuno::addrlist::testing::A;
using mivuno::addrlist::testing::channel;
using mivuno::addrlist::testing::fixture;
using mivuno::addrlist::testing::readBytes;
using mivuno::addrlist::testing::ScratchDir;
using mivuno::addrlist::testing::src;

namespace {

Header suffix(std::string name, std::string value) {
    return {std::move(name), std::move(value), HeaderForm::suffix};
}

struct FormCase {
    const char* what;
    Channel channel;
};

// Rows whose text once read back as other rows: each form writes them so that they come back whole, and
// the text written from what was read is the same bytes.
TEST(ListRoundTrip, RowsThatBrokeAFormComeBackWhole) {
    const FormCase cases[] = {
        {"a comma in a name", channel("News, HD", "", {src("http://n/1")})},
        {"commas in a name and in the address", channel("a,b, c", "", {src("http://h/?x=1,y")})},
        {"a comma in a group", channel("x", "Sports, Live", {src("http://x")})},
        {"a '\"' in a group", channel("x", "The \"Best\"", {src("http://x")})},
        {"a '#letters://' inside a header value",
         channel("x", "", {src("http://x", "", {suffix("Referer", "http://r/#http://s/")})})},
        {"'%', '&', '|' and '=' in header names and values",
         channel("x", "", {src("http://x", "", {suffix("X-A", "a%41&b|c=d"), suffix("X-B", "&amp;")})})},
        {"an address that begins with '#'", channel("x", "", {src("#fragment-only")})},
        {"a label", channel("x", "G", {src("http://x/a.m3u8", A("源1")), src("http://y/b.m3u8", "HD")})},
    };
    for (const FormCase& c : cases) {
        const std::vector<Channel> rows = {c.channel, channel("after", "", {src("http://after")})};
        std::size_t notWhole = 0;
        const std::string txt = formatTxtText(rows, &notWhole);
        EXPECT_EQ(notWhole, std::string::npos) << c.what << ": " << txt;
        EXPECT_EQ(parseTxtList(txt), rows) << c.what << ": " << txt;
        EXPECT_EQ(formatTxtText(*parseTxtList(txt)), txt) << c.what;

        const ChannelList list{{}, rows};
        const std::string m3u = formatM3uText(list);
        const M3uList back = parseM3uList(m3u);
        EXPECT_EQ(back.list, list) << c.what << ": " << m3u;
        EXPECT_EQ(formatM3uText(back.list), m3u) << c.what;
    }

    // An entry with a second group-title: the group is the first, the other stays an attribute after it.
    const ChannelList twoGroups{{}, {channel("x", "央视", {src("http://x")}, {{"group-title", "卫视"}})}};
    const std::string grouped = formatM3uText(twoGroups);
    EXPECT_EQ(parseM3uList(grouped).list, twoGroups) << grouped;
    EXPECT_EQ(formatM3uText(parseM3uList(grouped).list), grouped);

    // A '"' and the entity texts in attributes of an entry and of the head.
    const ChannelList quoted{
        {{{"x-tvg-url", "http://e/\"g\".xml"}, {"note", "&quot; and &amp;quot; and &amp;"}}, {}},
        {channel("x", "", {src("http://x")}, {{"tvg-name", "say \"hi\", then go"}, {"tvg-logo", "a&b"}})}};
    const std::string m3u = formatM3uText(quoted);
    EXPECT_EQ(parseM3uList(m3u).list, quoted) << m3u;
    EXPECT_NE(m3u.find("tvg-logo=\"a&b\""), std::string::npos) << m3u;  // an '&' alone stays as it is
}

// A TXT line has no quoting: a row that no TXT text reads back as it is is named, and the export writes
// nothing then, rather than a list that reads back otherwise.
TEST(ListRoundTrip, RowsWithoutAWholeTxtFormAreNamed) {
    const FormCase cases[] = {
        {"a comma in a name before an address without a scheme", channel("a,b", "", {src("u")})},
        {"a name that holds ',letters://'", channel("a,http://b", "", {src("http://c")})},
        {"a line end in a name", channel("a\r\nb", "", {src("http://c")})},
        {"an address that a '#' splits", channel("x", "", {src("#http://a")})},
        {"a label that holds a header suffix", channel("x", "", {src("http://a", "l|X-A=1")})},
        // The line after it names the same channel again in the same group: it would read back as one.
        {"a channel after one of the same name in its group", channel("before", "", {src("http://c")})},
    };
    for (const FormCase& c : cases) {
        std::size_t notWhole = 0;
        formatTxtText({channel("before", "", {src("http://b")}), c.channel}, &notWhole);
        EXPECT_EQ(notWhole, 1u) << c.what;
    }
    // In another group, the same name is a channel of its own.
    std::size_t apart = 0;
    formatTxtText({channel("x", "G1", {src("http://b")}), channel("x", "G2", {src("http://c")})}, &apart);
    EXPECT_EQ(apart, std::string::npos);
    ScratchDir dir{"round-trip-export"};
    VectorRowList rows{
        std::vector<Channel>{channel("ok", "", {src("http://ok")}), channel("a,b", "", {src("u")})}};
    mivuno::addrlist::testing::RecordingMessages messages;
    const std::string path = dir.write("out.txt", "the old list");
    EXPECT_EQ(exportListTo(rows, path, messages), ExportResult::notWhole);
    EXPECT_EQ(readBytes(path), "the old list");
    ASSERT_EQ(messages.shown.size(), 1u);
    EXPECT_EQ(messages.shown[0].text,
              "Cannot write file: row 2 (a,b) cannot be written whole in a .txt list; choose .m3u8");
    // The M3U form holds it.
    EXPECT_EQ(exportListTo(rows, dir.file("out.m3u8"), messages), ExportResult::written);
}

// Other players request an M3U address line as it stands: a label goes on a line of its own, which they
// pass over, and a '$' read on an address line is the address's.
TEST(ListRoundTrip, NoLabelOnAnM3uAddressLine) {
    const ChannelList list{
        {}, {channel("x", "", {src("http://x/a.m3u8", "HD", {suffix("Referer", "http://r/")})})}};
    EXPECT_EQ(formatM3uText(list),
              "#EXTM3U\r\n#EXTINF:-1 ,x\r\n#MIVUNO-LABEL:HD\r\nhttp://x/a.m3u8|Referer=http://r/\r\n");
    const M3uList dollar = parseM3uList("#EXTM3U\n#EXTINF:-1,x\nhttp://x/a.m3u8$HD\n");
    ASSERT_EQ(dollar.list.channels.size(), 1u);
    EXPECT_EQ(dollar.list.channels[0].sources()[0], src("http://x/a.m3u8$HD"));
    EXPECT_EQ(formatM3uText(dollar.list), "#EXTM3U\r\n#EXTINF:-1 ,x\r\nhttp://x/a.m3u8$HD\r\n");
}

// Comments and unknown lines after the last entry (an entry without its address too) are the list's own.
TEST(ListRoundTrip, LinesAfterTheLastM3uEntryAreKept) {
    const std::string closing =
        "# end of the list\r\nhttp://stray\r\n#EXT-X-UNKNOWN:1\r\n#EXTINF:-1,No address\r\n";
    const std::string text = "#EXTM3U\r\n#EXTINF:-1,A\r\nhttp://a\r\n" + closing;
    const M3uList read = parseM3uList(text);
    EXPECT_EQ(read.list.head.closingLines,
              (std::vector<std::string>{"# end of the list", "http://stray", "#EXT-X-UNKNOWN:1",
                                        "#EXTINF:-1,No address"}));
    EXPECT_EQ(read.list.channels.size(), 1u);
    EXPECT_EQ(formatM3uText(read.list), "#EXTM3U\r\n#EXTINF:-1 ,A\r\nhttp://a\r\n" + closing);
    // A text without any entry has no closing lines: it is no M3U list to keep.
    EXPECT_TRUE(parseM3uList("#EXTM3U\r\n# only a comment\r\n").list.head.closingLines.empty());
}

// The head of an M3U list after blank lines or a mark, in any letter case, makes the file M3U for every
// reader alike (the window's start, the import, mivuno-cli's show, convert and check), whatever its name.
TEST(ListRoundTrip, TheM3uHeadDecidesTheFormForEveryReader) {
    ScratchDir dir{"round-trip-head"};
    const std::string entry = "#EXTINF:-1 group-title=\"G\",One\r\nhttp://one\r\n";
    for (const std::string& head :
         {std::string("#EXTM3U\r\n"), std::string("#extm3u\r\n"), std::string("\r\n\r\n#EXTM3U\r\n"),
          std::string("\xEF\xBB\xBF#EXTM3U\r\n"), std::string("\xEF\xBB\xBF\r\n  #ExtM3u\r\n")}) {
        for (ListKind kind : {ListKind::none, ListKind::txt, ListKind::m3u8}) {
            ListFileRead read = readChannelFile(dir.write("list.txt", head + entry), kind);
            EXPECT_EQ(read.kind, ListKind::m3u8) << head;
            EXPECT_TRUE(read.headOk) << head;
            ASSERT_EQ(read.list.channels.size(), 1u) << head;
            EXPECT_EQ(read.list.channels[0].group(), "G") << head;
        }
    }
}

// A file is read a piece at a time; any cut of it gives the list its whole text gives: a mark, lines longer
// than a piece, an entry over many pieces, code page 936 found after UTF-8 text, an LF after CR line ends.
TEST(ListRoundTrip, AFileReadInPiecesIsTheListOfItsWholeText) {
    ScratchDir dir{"round-trip-pieces"};
    const std::string texts[] = {
        fixture("provider_rich.m3u8"),
        fixture("chinese_groups.txt"),
        fixture("channels.m3u8"),
        fixture("utf8_mark.txt"),
        fixture("lf_with_header.txt"),
        "a,http://a\r" + std::string(3000, 'x') + ",http://x\rb,http://b\r",
        "a,http://a\rb,http://b\rc,http://c\nd,http://d\n",
        "x,http://x\r\n" + std::string(5000, 'y') + ",http://y\r\n\xBA\xFE\xC4\xCF,http://h\r\n",
        "#EXTM3U\n#EXTINF:-1 tvg-id=\"a\",A\n#EXTVLCOPT:http-user-agent=UA\nhttp://a\n# "
        "closing\n#EXTINF:-1,B\n",
        "",
    };
    for (const std::string& bytes : texts) {
        const std::string path = dir.write("list.txt", bytes);
        const std::string text = decodeListText(bytes);
        for (ListKind kind : {ListKind::none, ListKind::txt, ListKind::m3u8}) {
            const bool m3u = kind == ListKind::m3u8 || m3uHeadAt(text) != std::string_view::npos;
            const ChannelList whole =
                m3u ? parseM3uList(text).list
                    : ChannelList{{}, parseTxtList(text).value_or(std::vector<Channel>())};
            for (std::size_t piece :
                 {std::size_t{1}, std::size_t{2}, std::size_t{7}, std::size_t{64}, kListPieceBytes}) {
                const ListFileRead read = readChannelFile(path, kind, piece);
                EXPECT_EQ(read.kind, m3u ? ListKind::m3u8 : ListKind::txt) << piece;
                EXPECT_EQ(read.list, whole) << "pieces of " << piece << " of\n" << bytes.substr(0, 200);
            }
        }
    }
}

// Random changes to real lists: each changed text is read, written and read again; what was read the first
// time comes back, and the second text is the first one's bytes. Seeded and bounded in count.
TEST(ListRoundTrip, RandomChangesReadBackTheSame) {
    const std::string m3uText = decodeListText(fixture("provider_rich.m3u8"));
    const std::string txtText = decodeListText(fixture("chinese_groups.txt"));
    const std::string pieces[] = {",",    "\"", "#",       "$",           "|",       "&",
                                  "=",    "%",  " ",       "\t",          "\n",      "\r",
                                  "?",    "/",  "http://", "#http://",    "#genre#", "&quot;",
                                  "|a=b", "$x", A("源"),   "#EXTINF:-1,", "#EXTM3U", "#MIVUNO-LABEL:",
                                  "\r\n"};
    std::mt19937 rng(20270105);
    int txtWhole = 0;
    for (int round = 0; round < 400; ++round) {
        const bool m3u = round % 2 == 0;
        std::string text = m3u ? m3uText : txtText;
        const int changes = 1 + static_cast<int>(rng() % 6);
        for (int k = 0; k < changes; ++k) {
            const std::size_t at = rng() % (text.size() + 1);
            if (rng() % 4 == 0 && at < text.size()) {
                text.erase(at, 1 + rng() % 8);
            } else {
                text.insert(at, pieces[rng() % std::size(pieces)]);
            }
        }
        if (m3u) {
            const M3uList first = parseM3uList(text);
            const std::string written = formatM3uText(first.list);
            const M3uList again = parseM3uList(written);
            EXPECT_EQ(again.list, first.list) << "round " << round << ":\n"
                                              << text << "\nwritten:\n"
                                              << written;
            EXPECT_EQ(formatM3uText(again.list), written) << "round " << round;
        } else {
            const std::vector<Channel> first = parseTxtList(text).value_or(std::vector<Channel>());
            std::size_t notWhole = 0;
            const std::string written = formatTxtText(first, &notWhole);
            // For these changes, TXT holds whole what a TXT text gave.
            EXPECT_EQ(notWhole, std::string::npos)
                << "round " << round << ": "
                << ::testing::PrintToString(first[std::min(notWhole, first.size() - 1)]);
            if (notWhole != std::string::npos) continue;
            ++txtWhole;
            const std::vector<Channel> again = parseTxtList(written).value_or(std::vector<Channel>());
            EXPECT_EQ(again, first) << "round " << round << ":\n" << text << "\nwritten:\n" << written;
            EXPECT_EQ(formatTxtText(again), written) << "round " << round;
        }
    }
    EXPECT_EQ(txtWhole, 200);
}

}  // namespace
