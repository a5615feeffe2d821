// The channel model and the list forms that keep all of it: sources with labels and headers, groups,
// attributes and lines, read and written back; and the de-duplication's rules.
#include "addrlist/channel.h"
#include "addrlist/distinct_channels.h"
#include "addrlist/list_export.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/source_text.h"
#include "addrlist/txt_list.h"

#include "addrlist_test_support.h"

#include <gtest/gtest.h>

using namespace mivuno::addrlist;
using mivuno::addrlist::testing::A;
using mivuno::addrlist::testing::channel;
using mivuno::addrlist::testing::fixture;
using mivuno::addrlist::testing::src;

namespace {

// Takes one channel through its life: built from parts, read back, compared, changed, packed and
// unpacked. The Chinese text is not passed through A() here, because the test only compares the
// bytes it put in with the bytes it gets out.
TEST(Channel, KeepsEveryPartInOrderAndComparesByParts) {
    Channel c = channel("CCTV1", "央视",
                        {src("http://a/1", "高清", {{"User-Agent", "UA", HeaderForm::suffix}}),
                         src("http://b/1", "", {}, {"#EXTVLCOPT:x=y"})},
                        {{"tvg-id", "c1"}, {"x-unknown", ""}});
    EXPECT_EQ(c.name(), "CCTV1");
    EXPECT_EQ(c.group(), "央视");
    // No duration was set, so this is the default; a list's own "0" is a different value and is
    // kept as such.
    EXPECT_EQ(c.duration(), "-1");
    EXPECT_EQ(c.attribute("tvg-id"), "c1");
    // An attribute with an empty value is still there: hasAttribute tells x-unknown="" from
    // tvg-name, which was not added.
    EXPECT_TRUE(c.hasAttribute("x-unknown"));
    EXPECT_FALSE(c.hasAttribute("tvg-name"));
    EXPECT_EQ(c.attributes(), (std::vector<Attribute>{{"tvg-id", "c1"}, {"x-unknown", ""}}));
    ASSERT_EQ(c.sourceCount(), 2u);
    EXPECT_EQ(c.firstAddress(), "http://a/1");
    EXPECT_EQ(c.sources()[0], src("http://a/1", "高清", {{"User-Agent", "UA", HeaderForm::suffix}}));
    EXPECT_EQ(c.sources()[1].lines, (std::vector<std::string>{"#EXTVLCOPT:x=y"}));
    // The header is stored as User-Agent and found as user-agent, so the lookup ignores case.
    EXPECT_EQ(headerValue(c.sources()[0].headers, "user-agent"), "UA");

    // The same parts added in another order are the same channel.
    Channel other;
    // Only the kinds of part change places: sources now come before attributes, and the name last.
    // The two sources keep their order among themselves, and so do the two attributes.
    other.addSource(c.sources()[0]);
    other.addSource(c.sources()[1]);
    other.addAttribute("tvg-id", "c1");
    other.addAttribute("x-unknown", "");
    other.setGroup("央视");
    other.setName("CCTV1");
    EXPECT_EQ(other, c);
    // One changed value, c1 to c2, is enough to make the channels differ.
    other.setAttribute("tvg-id", "c2");
    EXPECT_NE(other, c);

    // Replaces the whole source list, so the former second source becomes the first address, while
    // the attributes stay as they were.
    c.setSources({c.sources()[1]});
    EXPECT_EQ(c.firstAddress(), "http://b/1");
    EXPECT_EQ(c.attribute("tvg-id"), "c1");
    // Packed after the change above, so the round trip covers an edited channel and not just a
    // freshly built one.
    EXPECT_EQ(Channel::fromPacked(c.packed()), c);
    // A buffer that is no channel gives an empty one, never bytes read past its end.
    EXPECT_EQ(Channel::fromPacked("\x7f\xff\xff"), Channel());
    // A record that announces 5 bytes when only 2 are left: the reader has to give the 2 it has.
    // The literal is in two pieces because \x05 followed by "ab" would be read as one longer hex
    // escape; the 4 is the length of the whole text.
    Channel::Reader cut(
        std::string_view("n\x05"
                         "ab",
                         4));
    Channel::Record r;
    ASSERT_TRUE(cut.next(r));
    EXPECT_EQ(r.bytes, "ab");
}

// One row: a name to show on failure, the text to read, and the source expected from it. Labels
// are written in UTF-8 and turned into ANSI by the test.
struct SourceCase {
    const char* what;
    const char* text;
    Source source;
};

TEST(SourceText, LabelAndHeaderSuffixTable) {
    // Most rows mark where the address ends. A '$' starts a label only if it comes after the
    // address's last slash, has text after it, and that text holds no '=' or '&', since such a '$'
    // belongs to a query. In the row of headers a list may not set, Connection appears in two
    // spellings because the names are matched without regard to case.
    const SourceCase cases[] = {
        {"a bare address", "http://h/a.m3u8", src("http://h/a.m3u8")},
        {"a label after the last slash", "http://h/a.m3u8$源1", src("http://h/a.m3u8", "源1")},
        {"a label after a query", "http://h/a.m3u8?t=1$HD", src("http://h/a.m3u8?t=1", "HD")},
        {"a '$' before the last slash is the address's", "http://h/a$b/c.m3u8", src("http://h/a$b/c.m3u8")},
        {"a '$' with '=' after it is the address's", "http://h/p?k=a$b=c", src("http://h/p?k=a$b=c")},
        {"a '$' with '&' after it is the address's", "http://h/p?a$b&c", src("http://h/p?a$b&c")},
        {"a '$' at the end is the address's", "http://h/p$", src("http://h/p$")},
        {"the last '$' is the label's", "http://h/a$x$y", src("http://h/a$x", "y")},
        {"headers after the bar", "http://h/a|User-Agent=Mozilla/5.0 (X11)&Referer=http://r/",
         src("http://h/a", "",
             {{"User-Agent", "Mozilla/5.0 (X11)", HeaderForm::suffix},
              {"Referer", "http://r/", HeaderForm::suffix}})},
        {"percent escapes in the suffix", "http://h/a|Cookie=a%3Db%26c",
         src("http://h/a", "", {{"Cookie", "a=b&c", HeaderForm::suffix}})},
        {"a label and headers", "http://h/a.m3u8$标清|Referer=http://r/",
         src("http://h/a.m3u8", "标清", {{"Referer", "http://r/", HeaderForm::suffix}})},
        {"a bar without Name= is the address's", "http://h/a|b", src("http://h/a|b")},
        // A suffix whose first name is no header name: the headers after it are still headers, and nothing of
        // the suffix stays in the address.
        {"a first pair of no header name", "http://h/a|X Y=1&Referer=http://r/",
         src("http://h/a", "", {{"Referer", "http://r/", HeaderForm::suffix}})},
        {"no first pair at all", "http://h/a|junk&User-Agent=UA",
         src("http://h/a", "", {{"User-Agent", "UA", HeaderForm::suffix}})},
        {"a bar before the address is the address's", "|User-Agent=UA", src("|User-Agent=UA")},
        // Headers that frame the request or name its host are never a list's to set.
        {"headers a list may not set",
         "http://h/a|Host=other&Content-Length=5&Transfer-Encoding=chunked&Range=bytes=0-&Connection=close&"
         "connection=x&Referer=http://r/",
         src("http://h/a", "", {{"Referer", "http://r/", HeaderForm::suffix}})},
        {"blanks around are dropped", "  http://h/a \t", src("http://h/a")},
    };
    for (const SourceCase& c : cases) {
        Source ansi = c.source;
        // Only the label needs converting: the addresses and headers in the table are ASCII, which
        // has the same bytes in UTF-8 and in code page 936.
        ansi.label = A(c.source.label.c_str());
        std::string text = A(c.text);
        // Whole sources are compared, so a header with the right name and value but another form
        // fails too.
        EXPECT_EQ(readSourceText(text), ansi) << c.what;
        // Written back, it reads back the same.
        EXPECT_EQ(readSourceText(writeSourceText(ansi, true)), ansi) << c.what;
    }
    // A '|' that is the second byte of a Chinese character is no bar (code page 936: 0x81 0x7C).
    Source gbk = readSourceText(
        "http://h/a$\x81\x7C"
        "A");
    EXPECT_EQ(gbk.address, "http://h/a");
    // The label keeps both bytes of the character. The literals are split before the A because it
    // is a hex digit and would be taken into the \x7C escape.
    EXPECT_EQ(gbk.label,
              "\x81\x7C"
              "A");
}

// Reads a grouped list into channels and compares them whole and in order. Parsed text is ANSI, so
// the expected Chinese names, groups and labels go through A().
TEST(ParseTxtList, GroupsSourcesLabelsAndHeaders) {
    std::optional<std::vector<Channel>> got = parseTxtList(decodeListText(fixture("chinese_groups.txt")));
    ASSERT_TRUE(got);
    // Three addresses here look as if they could be cut but stay whole: in CCTV5's the '$' has an
    // '=' after it, in 浙江卫视's a slash follows the '$', and 江苏卫视's keeps its "#frag".
    const std::vector<Channel> expected = {
        channel("CCTV1", A("央视频道"), {src("http://a.example.net/live/cctv1.m3u8", A("高清"))}),
        channel("CCTV2", A("央视频道"),
                {src("http://a.example.net/live/cctv2.m3u8"),
                 src("http://b.example.net/hls/cctv2/index.m3u8", A("备用")),
                 src("rtmp://c.example.net/live/cctv2")}),
        channel("CCTV5", A("央视频道"), {src("http://a.example.net/play?id=5&sig=ab$cd=ef")}),
        channel(A("湖南卫视"), A("卫视频道"),
                {src("http://d.example.net/hn.m3u8", A("源1")),
                 src("http://e.example.net/hunan/index.m3u8", A("源2"))}),
        channel(A("浙江卫视"), A("卫视频道"), {src("http://e.example.net/a$b/zj.m3u8")}),
        channel(A("东方卫视"), A("卫视频道"),
                {src("http://f.example.net/df.m3u8", "",
                     {{"User-Agent", "Mozilla/5.0 (X11)", HeaderForm::suffix},
                      {"Referer", "http://f.example.net/", HeaderForm::suffix}})}),
        channel(A("江苏卫视"), A("卫视频道"), {src("http://g.example.net/js.m3u8#frag")}),
        channel(A("北京卫视"), A("地方频道"), {src("http://h.example.net/bj.m3u8")}),
    };
    EXPECT_EQ(*got, expected);
    // A group line is no channel; the same name after another name is a channel of its own.
    std::optional<std::vector<Channel>> apart =
        parseTxtList("G,#genre#\r\na,http://1\r\nb,http://2\r\na,http://3\r\n");
    ASSERT_TRUE(apart);
    // Four lines give three channels: a, b and a again. The second a is not merged into the first,
    // and group G still holds for it. The size is asserted because the next line reads index 2.
    ASSERT_EQ(apart->size(), 3u);
    EXPECT_EQ((*apart)[2], channel("a", "G", {src("http://3")}));
}

// Every form read back from what it wrote is the list it read.
TEST(ListRoundTrip, TxtAndM3uFixturesReadBackEqual) {
    std::vector<Channel> txt = *parseTxtList(decodeListText(fixture("chinese_groups.txt")));
    // An empty optional is not equal to any vector, so written text that cannot be parsed fails
    // here as well.
    EXPECT_EQ(parseTxtList(decodeListText(formatTxtList(txt))), txt);

    M3uList m3u = parseM3uList(decodeListText(fixture("provider_rich.m3u8")));
    // Asserted before the round trip, because a list that was not read could equal its own empty
    // copy and let the test pass.
    ASSERT_TRUE(m3u.headOk);
    M3uList back = parseM3uList(decodeListText(formatM3u8List(m3u.list)));
    EXPECT_TRUE(back.headOk);
    // The channels hold ANSI text while formatM3u8List writes UTF-8, so equality here also shows
    // that decodeListText brings the text back to ANSI. The attributes of the list's head are
    // compared along with the channels.
    EXPECT_EQ(back.list, m3u.list);

    // TXT to M3U: groups become group-title, labels a label line before the address, headers the suffix:
    // the same channels.
    M3uList fromTxt = parseM3uList(decodeListText(formatM3u8List(ChannelList{{}, txt})));
    // A label cannot stay behind a '$' as in TXT, because the M3U reader leaves a '$' in the
    // address; hence its own line. Header forms are compared too, so 东方卫视's two headers must come
    // back as suffix headers.
    EXPECT_EQ(fromTxt.list.channels, txt);
    // The group is searched for in UTF-8, as this writer puts it out; the ANSI bytes held in the
    // channel would not be found.
    EXPECT_NE(formatM3u8List(ChannelList{{}, txt})
                  .find("group-title=\"" + mivuno::platform::ansiToUtf8(A("卫视频道"))),
              std::string::npos);
}

// Goes through a provider's list entry by entry. The entries carry their headers in different ways
// (lines, address suffix, attribute), and HeaderForm records which, so comparing headers also
// checks where each was read from.
TEST(ParseM3uList, AttributesHeadersAndLinesOfAProviderList) {
    M3uList got = parseM3uList(decodeListText(fixture("provider_rich.m3u8")));
    const ChannelList& l = got.list;
    // These attributes belong to the list and not to a channel. The catchup-source value holds
    // '=', '$' and braces of its own and has to come through unchanged.
    EXPECT_EQ(
        l.head.attributes,
        (std::vector<Attribute>{{"x-tvg-url", "http://epg.example.net/e.xml.gz"},
                                {"catchup", "append"},
                                {"catchup-source", "?playseek=${(b)yyyyMMddHHmmss}-${(e)yyyyMMddHHmmss}"}}));
    // The checks below read indexes 0 to 4, so a shorter list has to stop the test here.
    ASSERT_EQ(l.channels.size(), 5u);

    // Two entries alike but for the address are one channel of two sources.
    const Channel& cctv = l.channels[0];
    EXPECT_EQ(cctv.name(), A("CCTV-1 综合"));
    EXPECT_EQ(cctv.group(), A("央视"));
    // A comment standing before an entry is kept with the channel that follows it, not with one of
    // its sources.
    EXPECT_EQ(cctv.leadingLines(), (std::vector<std::string>{"# ===== provider comment ====="}));
    EXPECT_EQ(cctv.attributes().size(), 6u);  // group-title is the group
    EXPECT_EQ(cctv.attribute("catchup-days"), "7");
    EXPECT_EQ(cctv.attribute("x-custom"), "kept");
    ASSERT_EQ(cctv.sourceCount(), 2u);
    // A copy, so it stays valid however long the list returned by sources() lives.
    const Source first = cctv.sources()[0];
    EXPECT_EQ(first.address, "http://a.example.net/live/cctv1.m3u8");
    EXPECT_EQ(first.headers,
              (std::vector<Header>{{"User-Agent", "Mozilla/5.0 (Linux; Android 10)", HeaderForm::line},
                                   {"Referer", "http://portal.example.net/", HeaderForm::line}}));
    EXPECT_EQ(first.lines.size(), 3u);  // network-caching kept with the two header lines
    // A '$' on an M3U address line is the address's: players request the line as it stands.
    EXPECT_EQ(cctv.sources()[1], src(A("http://b.example.net/cctv1/index.m3u8$备用")));

    EXPECT_EQ(l.channels[1].sources()[0].headers,
              (std::vector<Header>{{"User-Agent", "okhttp/4.9", HeaderForm::line},
                                   {"Referer", "http://hn.example.net/", HeaderForm::line},
                                   {"X-Token", "abc", HeaderForm::line}}));
    const Source dash = l.channels[2].sources()[0];
    EXPECT_EQ(dash.address, "https://dash.example.net/one/manifest.mpd");
    // Three lines are kept but only two headers come out of the entry, so the two counts need not
    // match. The cookie's value keeps its own '='.
    EXPECT_EQ(dash.lines.size(), 3u);
    EXPECT_EQ(dash.headers, (std::vector<Header>{{"User-Agent", "Kodi/20", HeaderForm::line},
                                                 {"Cookie", "a=b", HeaderForm::line}}));
    // The suffix's User-Agent wins over the attribute's; the suffix never stays in the address.
    const Source pipe = l.channels[3].sources()[0];
    EXPECT_EQ(pipe.address, "http://p.example.net/p.m3u8");
    EXPECT_EQ(pipe.headers, (std::vector<Header>{{"User-Agent", "Special Agent", HeaderForm::suffix},
                                                 {"Referer", "http://p.example.net/x", HeaderForm::suffix}}));
    // A directive the reader does not know stays with the source of the entry it stood in, as
    // text.
    EXPECT_EQ(pipe.lines, (std::vector<std::string>{"#EXTM3U-UNKNOWN:kept inside the entry"}));
    const Channel& radio = l.channels[4];
    EXPECT_EQ(radio.duration(), "0");
    EXPECT_EQ(radio.group(), A("广播"));
    // The form is what sends this header back to its place: formatM3uText below writes it as
    // http-user-agent inside the #EXTINF line, not as a line of its own or a suffix.
    EXPECT_EQ(radio.sources()[0].headers,
              (std::vector<Header>{{"User-Agent", "AppleCoreMedia/1.0", HeaderForm::attribute}}));
    // The radio has no group-title: it is written back with its #EXTGRP line alone.
    EXPECT_EQ(formatM3uText(ChannelList{{}, {radio}}),
              "#EXTM3U\r\n#EXTINF:0 http-user-agent=\"AppleCoreMedia/1.0\"," + std::string("Radio\r\n") +
                  A("#EXTGRP:广播") + "\r\nhttp://radio.example.net/stream.aac\r\n");
}

// One rule: the channels in the order they are added, and what take() must return, in order.
struct KeepCase {
    const char* rule;
    std::vector<Channel> in;
    std::vector<Channel> kept;
};

TEST(DistinctChannels, RulesTable) {
    // Given to one of two sources with the same address, to show that a header does not make them
    // different.
    const std::vector<Header> ua = {{"User-Agent", "x", HeaderForm::suffix}};
    const KeepCase cases[] = {
        {"an address once: the later source is dropped, its channel with it",
         {channel("b", "", {src("http://1")}), channel("a", "", {src("http://1")})},
         {channel("b", "", {src("http://1")})}},
        {"addresses are compared without headers and labels",
         {channel("a", "", {src("http://1", "HD", ua)}), channel("b", "", {src("http://1", "SD")})},
         {channel("a", "", {src("http://1", "HD", ua)})}},
        {"a channel keeps its sources that are new",
         {channel("a", "", {src("http://1")}), channel("b", "", {src("http://1"), src("http://2")})},
         {channel("a", "", {src("http://1")}), channel("b", "", {src("http://2")})}},
        {"one name: the sources merge into the first channel, its attributes and group kept",
         {channel("n", "G1", {src("http://1")}, {{"tvg-id", "first"}}),
          channel("n", "G2", {src("http://2", "B")}, {{"tvg-id", "second"}})},
         {channel("n", "G1", {src("http://1"), src("http://2", "B")}, {{"tvg-id", "first"}})}},
        {"a repeated address inside one channel is dropped",
         {channel("a", "", {src("http://1"), src("http://1", "again")})},
         {channel("a", "", {src("http://1")})}},
        {"two empty addresses are equal",
         {channel("a", "", {src("")}), channel("b", "", {src("")})},
         {channel("a", "", {src("")})}},
        {"ordered by name, bytes as unsigned",
         {channel("\xB0\xA1", "", {src("http://1")}), channel("b", "", {src("http://2")}),
          channel("B", "", {src("http://3")})},
         {channel("B", "", {src("http://3")}), channel("b", "", {src("http://2")}),
          channel("\xB0\xA1", "", {src("http://1")})}},
    };
    for (const KeepCase& c : cases) {
        DistinctChannels distinct;
        for (const Channel& ch : c.in) distinct.add(ch);
        EXPECT_EQ(distinct.take(), c.kept) << c.rule;
        // Checked after take(), which hands the channels over and leaves nothing behind.
        EXPECT_EQ(distinct.size(), 0u) << c.rule;
    }
}

}  // namespace
