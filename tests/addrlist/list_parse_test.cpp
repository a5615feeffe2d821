/*
 * Feeds short texts and whole fixture files to parseTxtList and parseM3uList and compares the
 * channels that come back with expected rows. Table texts go to the parsers as they stand, while
 * fixture bytes pass through decodeListText first. Both kinds of result are flattened by plain()
 * to pairs of name and address, so groups, labels, headers and attributes are not compared here.
 * The table loops use EXPECT_EQ with the case's description, so one failing case is named and the
 * cases after it still run.
 */
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

using namespace mivuno::addrlist;
using namespace std::string_literals;
using mivuno::addrlist::testing::A;
using mivuno::addrlist::testing::fixture;

namespace {

// Each source of the channels as its channel's name and its address.
using Rows = std::vector<std::pair<std::string, std::string>>;

// Appends a row for each address the channel reports, so a channel with two addresses gives two
// rows of the same name. An empty address is still a row: "a," must come out as {"a", ""}. The
// callback's second argument is dropped.
Rows plain(const std::vector<Channel>& channels) {
    Rows out;
    for (const Channel& c : channels)
        c.forEachAddress([&](std::string_view address, std::string_view) {
            out.emplace_back(std::string(c.name()), std::string(address));
        });
    return out;
}

// Keeps "no list" apart from "a list without rows": an empty optional never equals one that holds
// an empty Rows.
std::optional<Rows> plain(const std::optional<std::vector<Channel>>& channels) {
    if (!channels) return std::nullopt;
    // The dereferenced vector matches the overload above exactly, so this call does not recurse.
    return plain(*channels);
}

struct TxtCase {
    const char* what;
    // A std::string rather than a char pointer, because some cases hold a NUL. Such a literal
    // needs the s suffix or an explicit length, or the text would stop at its first NUL.
    std::string text;
    // std::nullopt expects the text to be refused as a list, as when it has no comma at all;
    // Rows{} expects a list with no row in it, as for a comma that stands only behind a NUL.
    std::optional<Rows> rows;
};

TEST(ParseTxtList, LinesTable) {
    const TxtCase cases[] = {
        {"CR LF lines", "a,b\r\nc,d\r\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"no line end after the last row", "a,b\r\nc,d", Rows{{"a", "b"}, {"c", "d"}}},
        {"blank lines at the end", "a,b\r\n\r\n\r\n", Rows{{"a", "b"}}},
        {"only the first comma separates", "n,u,v\r\n", Rows{{"n", "u,v"}}},
        {"an empty name", ",u\r\n", Rows{{"", "u"}}},
        {"an empty address", "a,\r\n", Rows{{"a", ""}}},
        {"a line without a comma is passed over", "a,b\r\nxyz\r\nc,d\r\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"a blank line in between", "a,b\r\n\r\nc,d\r\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"LF line ends", "a,b\nc,d\n", Rows{{"a", "b"}, {"c", "d"}}},
        {"a header line and LF", "# list\nName\na,b", Rows{{"a", "b"}}},
        {"carriage returns before the LF", "a,b\r\r\nc,d\r", Rows{{"a", "b"}, {"c", "d"}}},
        // A text without LF ends its lines at CR, so an old Mac list has its rows, not one row; in a text of
        // LF line ends a CR alone is a character of its line.
        {"a CR alone in an LF text ends no line", "a\rb,c\r\n", Rows{{"a\rb", "c"}}},
        {"CR line ends", "a,b\rc,d\r", Rows{{"a", "b"}, {"c", "d"}}},
        {"CR, LF and CR LF mixed: LF and CR LF end lines", "a,b\rc,d\ne,f\r\ng,h",
         Rows{{"a", "b\rc,d"}, {"e", "f"}, {"g", "h"}}},
        // The name ends at the comma before an address of a scheme; without one, at the first comma.
        {"a comma in a name", "News, HD,http://n\r\n", Rows{{"News, HD", "http://n"}}},
        {"commas in a name and in the address", "a,b, c, http://h/?x=1,y\r\n",
         Rows{{"a,b, c", "http://h/?x=1,y"}}},
        {"a comma in a group", "Sports, Live,#genre#\r\nx,http://x\r\n", Rows{{"x", "http://x"}}},
        // A NUL ends only its own line, never the whole text: no row after it is lost.
        {"a NUL ends only its line", "a,b\0junk\r\nc,d\0\r\ne,f"s, Rows{{"a", "b"}, {"c", "d"}, {"e", "f"}}},
        {"a line that begins with a NUL", "a,b\r\n\0c,d\r\ne,f"s, Rows{{"a", "b"}, {"e", "f"}}},
        {"no comma at all", "no comma here\r\nnor here\r\n", std::nullopt},
        {"an empty text", "", std::nullopt},
        {"a comma only after a NUL gives no row", std::string("ab\0,c", 5), Rows{}},
        {"ANSI names", A("甲,u1\r\n乙,u2\r\n"), Rows{{A("甲"), "u1"}, {A("乙"), "u2"}}},
    };
    for (const TxtCase& c : cases) EXPECT_EQ(plain(parseTxtList(c.text)), c.rows) << c.what;
}

TEST(ParseTxtList, FixturesOfWebLists) {
    // The parentheses around Rows{...} keep the macro from splitting its argument at the commas
    // inside the braces. Comparing an optional with a plain Rows is false when the optional is
    // empty, so a refused text fails the check without being dereferenced.
    EXPECT_EQ(plain(parseTxtList(decodeListText(fixture("lf_with_header.txt")))),
              (Rows{{"News", "http://iptv.example.net/news"}, {"Sport", "rtmp://iptv.example.net/sport"}}));
    // The column titles in the first line have a comma between them, so they are expected as an
    // ordinary row.
    EXPECT_EQ(plain(parseTxtList(decodeListText(fixture("utf16le_mark.txt")))),
              (Rows{{A("频道"), A("地址")},
                    {"CCTV1", "http://iptv.example.net/live/cctv1.m3u8"},
                    {A("湖南卫视"), "http://[2001:db8::10]/live/hunan.m3u8?a=1,b=2"}}));
}

struct M3u8Case {
    const char* what;
    std::string text;
    // Reported apart from the rows: a missing or late head makes this false, yet the entries are
    // still expected.
    bool headOk;
    Rows rows;
};

TEST(ParseM3uList, EntriesTable) {
    // An entry takes the first address line after it and then ends. In "Broken", "Good", "End",
    // the next #EXTINF arrives before "Broken" has an address and the text ends before "End" has
    // one, so only "Good" gives a row. The name starts after the first comma outside quotes:
    // group-title="News, Sports",Chan gives "Chan", and a line without such a comma gives an empty
    // name but keeps its row.
    const M3u8Case cases[] = {
        {"two entries, the last without a line end",
         "#EXTM3U\r\n#EXTINF:-1,One\r\nhttp://a/1\r\n#EXTINF:-1,Two\r\nhttp://a/2", true,
         Rows{{"One", "http://a/1"}, {"Two", "http://a/2"}}},
        {"no head: the entries all the same", "#EXTINF:-1,One\r\nhttp://a\r\n", false,
         Rows{{"One", "http://a"}}},
        {"the head in lower case", "#extm3u\n#EXTINF:-1,One\nhttp://a\n", true, Rows{{"One", "http://a"}}},
        {"the head after blank lines and a mark", "\r\n \n\xEF\xBB\xBF#EXTM3U\n#EXTINF:-1,One\nhttp://a\n",
         true, Rows{{"One", "http://a"}}},
        {"the head after U+FEFF in the ANSI code page", "\x84\x31\x95\x33#EXTM3U\n#EXTINF:-1,One\nhttp://a\n",
         true, Rows{{"One", "http://a"}}},
        {"#EXTM3U after a line of text is no head", "x\n#EXTM3U\n#EXTINF:-1,One\nhttp://a\n", false,
         Rows{{"One", "http://a"}}},
        {"every scheme is an address",
         "#EXTM3U\n#EXTINF:-1,R\nrtmp://x/y\n#EXTINF:-1,U\nudp://@239.0.0.1:1234\n#EXTINF:-1,S\nhttps://s\n",
         true, Rows{{"R", "rtmp://x/y"}, {"U", "udp://@239.0.0.1:1234"}, {"S", "https://s"}}},
        {"a '$' on an address line is the address's", "#EXTM3U\n#EXTINF:-1,N\nhttp://a/b.m3u8$HD\n", true,
         Rows{{"N", "http://a/b.m3u8$HD"}}},
        {"option lines are no address",
         "#EXTM3U\n#EXTINF:-1,N\n#EXTVLCOPT:http-user-agent=http://ua\n#KODIPROP:k=v\nhttp://a\n", true,
         Rows{{"N", "http://a"}}},
        {"more than one comma in the name", "#EXTM3U\n#EXTINF:-1,A,B\nhttp://a", true,
         Rows{{"A,B", "http://a"}}},
        {"commas inside quoted attributes", "#EXTM3U\n#EXTINF:-1 group-title=\"News, Sports\",Chan\nhttp://a",
         true, Rows{{"Chan", "http://a"}}},
        {"no comma outside quotes", "#EXTM3U\n#EXTINF:-1 tvg-name=\"a,b\"\nhttp://a", true,
         Rows{{"", "http://a"}}},
        {"no comma at all", "#EXTM3U\n#EXTINF:-1\nhttp://a", true, Rows{{"", "http://a"}}},
        {"an entry without address adds no row",
         "#EXTM3U\n#EXTINF:-1,Broken\n#EXTINF:-1,Good\nhttp://g\n#EXTINF:-1,End\n#EXTVLCOPT:x\n", true,
         Rows{{"Good", "http://g"}}},
        {"blank lines before the address", "#EXTM3U\n#EXTINF:-1,A\n\n \t\r\nhttp://a\r\n", true,
         Rows{{"A", "http://a"}}},
        {"lines after the address are passed over", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\nhttp://stray\n", true,
         Rows{{"A", "http://a"}}},
        {"addresses without an entry add nothing", "#EXTM3U\nhttp://a\nhttp://b\n", true, Rows{}},
        {"EXTINF inside an address starts no entry", "#EXTM3U\n#EXTINF:-1,A\nhttp://x/EXTINF,y\n", true,
         Rows{{"A", "http://x/EXTINF,y"}}},
        {"a NUL ends only its line", "#EXTM3U\n#EXTINF:-1,A\nhttp://a\0junk\n#EXTINF:-1,B\nhttp://b\n"s, true,
         Rows{{"A", "http://a"}, {"B", "http://b"}}},
        {"CR line ends", "#EXTM3U\r#EXTINF:-1,A\rhttp://a\r#EXTINF:-1,B\rhttp://b", true,
         Rows{{"A", "http://a"}, {"B", "http://b"}}},
        {"an empty text", "", false, Rows{}},
    };
    for (const M3u8Case& c : cases) {
        M3uList got = parseM3uList(c.text);
        EXPECT_EQ(got.headOk, c.headOk) << c.what;
        // The channels are a plain vector here, so an empty text is expected as Rows{}, not as
        // std::nullopt.
        EXPECT_EQ(plain(got.list.channels), c.rows) << c.what;
    }
}

// Covers a decoded name outside ASCII and addresses whose schemes are udp and rtp, read from one
// file.
TEST(ParseM3uList, FixtureOfAProviderList) {
    M3uList got = parseM3uList(decodeListText(fixture("channels.m3u8")));
    EXPECT_TRUE(got.headOk);
    EXPECT_EQ(plain(got.list.channels), (Rows{{A("新闻 HD"), "http://iptv.example.net/live/news.m3u8"},
                                              {"Radio One", "udp://@239.0.0.1:1234"},
                                              {"Last", "rtp://198.51.100.7:5004"}}));
}

}  // namespace
