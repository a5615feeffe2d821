// The pure pieces of the channel check, against literal cases.
#include "check/channel_address.h"
#include "check/dash_manifest.h"
#include "check/hls_playlist.h"
#include "check/media_sniff.h"

#include <gtest/gtest.h>

#include <string>

using namespace mivuno::check;

namespace {

// The answer stays needMore while the bytes could still grow into #EXTM3U, after an optional byte
// order mark and blanks. #EXT also begins #EXTINF, so it stays open; #EXTINF differs at the fifth
// character and gives no.
TEST(Playlist, HeadIsRecognisedAsTheBytesCome) {
    const struct {
        std::string bytes;
        PlaylistHead head;
    } cases[] = {
        {"", PlaylistHead::needMore},
        {"\xEF\xBB", PlaylistHead::needMore},
        {"#EXT", PlaylistHead::needMore},
        {"\xEF\xBB\xBF \r\n#EXTM3", PlaylistHead::needMore},
        {"#EXTM3U", PlaylistHead::yes},
        {"\xEF\xBB\xBF\n#EXTM3U\n#EXTINF", PlaylistHead::yes},
        {"#EXTINF:-1,x\n", PlaylistHead::no},
        {"<html>", PlaylistHead::no},
        {std::string("\x47\x40\x00\x10", 4), PlaylistHead::no},
    };
    for (const auto& c : cases) EXPECT_EQ(playlistHead(c.bytes), c.head) << c.bytes;
}

// The kind follows from the tags: TARGETDURATION without segments is still media, and STREAM-INF
// without an address is still master, both with an empty first URI. The URI attributes of
// EXT-X-MEDIA and EXT-X-I-FRAME-STREAM-INF are not variants.
TEST(Playlist, FirstVariantOrSegment) {
    const struct {
        const char* name;
        const char* text;
        // False means the text is the start of a longer body, so a last line without a line end
        // may be incomplete: seg-1.t is not taken, as the next byte could make it seg-1.ts. With
        // its line end, seg-1.ts counts whatever follows.
        bool whole;
        PlaylistKind kind;
        const char* firstUri;
        // The state at the first segment: METHOD=NONE before it switches encryption off again,
        // despite the key tag above.
        bool encrypted;
    } cases[] = {
        {"master",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1,CODECS=\"a,b\"\nlow/index.m3u8\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh/index.m3u8\n",
         true, PlaylistKind::master, "low/index.m3u8", false},
        {"master with media renditions and CRLF",
         "#EXTM3U\r\n#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio.m3u8\"\r\n"
         "#EXT-X-I-FRAME-STREAM-INF:URI=\"iframe.m3u8\"\r\n#EXT-X-STREAM-INF:BANDWIDTH=1\r\n\r\n  v.m3u8  "
         "\r\n",
         true, PlaylistKind::master, "v.m3u8", false},
        {"media", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXTINF:6.0,\nseg-1.ts\n#EXTINF:6.0,\nseg-2.ts\n", true,
         PlaylistKind::media, "seg-1.ts", false},
        {"media with a mark, CR line ends", "\xEF\xBB\xBF#EXTM3U\r#EXTINF:6,\rhttp://cdn/1.ts\r", true,
         PlaylistKind::media, "http://cdn/1.ts", false},
        {"encrypted", "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\",IV=0x1\n#EXTINF:6,\n1.ts\n", true,
         PlaylistKind::media, "1.ts", true},
        {"encryption ended before the segment",
         "#EXTM3U\n#EXT-X-KEY:METHOD=SAMPLE-AES,URI=\"k\"\n#EXT-X-KEY:METHOD=NONE\n#EXTINF:6,\n1.ts\n", true,
         PlaylistKind::media, "1.ts", false},
        {"no segment", "#EXTM3U\n#EXT-X-TARGETDURATION:6\n#EXT-X-ENDLIST\n", true, PlaylistKind::media, "",
         false},
        {"variant tag without its URI", "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\n", true,
         PlaylistKind::master, "", false},
        {"cut inside the first URI", "#EXTM3U\n#EXTINF:6,\nseg-1.t", false, PlaylistKind::media, "", false},
        {"cut after the first URI", "#EXTM3U\n#EXTINF:6,\nseg-1.ts\n#EXTINF:6,\nseg-2", false,
         PlaylistKind::media, "seg-1.ts", false},
        {"no head", "#EXTINF:6,\nseg.ts\n", true, PlaylistKind::notPlaylist, "", false},
        {"html", "<!DOCTYPE html><html></html>", true, PlaylistKind::notPlaylist, "", false},
    };
    for (const auto& c : cases) {
        Playlist p = parsePlaylist(c.text, c.whole);
        EXPECT_EQ(p.kind, c.kind) << c.name;
        EXPECT_EQ(p.firstUri, c.firstUri) << c.name;
        EXPECT_EQ(p.encrypted, c.encrypted) << c.name;
    }
}

TEST(Playlist, WhatAPlayerFetchesFirst) {
    const struct {
        const char* name;
        const char* text;
        std::vector<std::string> variants;
        // The newest segment, 9.ts in a window of 7 to 9. With a single segment it is that one,
        // not empty; a master playlist leaves it empty.
        const char* lastUri;
        // The key in force at the first segment: keys/k2 comes after 1.m4s and does not replace
        // keys/k1, although lastUri moves on to 2.m4s.
        const char* keyUri;
        const char* mapUri;
    } cases[] = {
        {"every variant in order",
         "#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=1\nlow.m3u8\n#EXT-X-MEDIA:TYPE=AUDIO,URI=\"a.m3u8\"\n"
         "#EXT-X-STREAM-INF:BANDWIDTH=2\nhigh.m3u8\n",
         {"low.m3u8", "high.m3u8"},
         "",
         "",
         ""},
        {"live window: oldest and newest",
         "#EXTM3U\n#EXT-X-MEDIA-SEQUENCE:7\n#EXTINF:6,\n7.ts\n#EXTINF:6,\n8.ts\n#EXTINF:6,\n9.ts\n",
         {},
         "9.ts",
         "",
         ""},
        {"key and init section of the first segment",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"keys/"
         "k1\",IV=0x1\n#EXT-X-MAP:URI=\"init.mp4\",BYTERANGE=\"9@0\"\n"
         "#EXTINF:6,\n1.m4s\n#EXT-X-KEY:METHOD=AES-128,URI=\"keys/k2\"\n#EXTINF:6,\n2.m4s\n",
         {},
         "2.m4s",
         "keys/k1",
         "init.mp4"},
        {"no key once encryption ends",
         "#EXTM3U\n#EXT-X-KEY:METHOD=AES-128,URI=\"k\"\n#EXT-X-KEY:METHOD=NONE\n"
         "#EXTINF:6,\n1.ts\n",
         {},
         "1.ts",
         "",
         ""},
    };
    for (const auto& c : cases) {
        Playlist p = parsePlaylist(c.text, true);
        EXPECT_EQ(p.variants, c.variants) << c.name;
        EXPECT_EQ(p.lastUri, c.lastUri) << c.name;
        EXPECT_EQ(p.keyUri, c.keyUri) << c.name;
        EXPECT_EQ(p.mapUri, c.mapUri) << c.name;
    }
}

// BaseURLs are joined from the outside in, and addresses without one resolve against the
// manifest's own, replacing stream.mpd. A SegmentTemplate on the adaptation set serves the
// representations below it: in the first case $RepresentationID$ becomes v1, the first of two, and
// $Number%05d$ with startNumber 3 becomes 00003.
TEST(DashManifest, FirstSegmentOfTheCommonShapes) {
    const std::string mpd = "http://h/live/stream.mpd";
    const struct {
        const char* name;
        const char* text;
        const char* initUrl;
        const char* mediaUrl;
        // Rows without a second candidate leave this out and expect an empty string. With a
        // timeline it is the last segment: 9000 + 90 = 9090 in one case. In the other, r=3 means
        // three repeats, so four segments, and the next S makes five, numbered 10 to 14.
        const char* alternateUrl = "";
    } cases[] = {
        {"template with number and representation, on the adaptation set",
         "<?xml version=\"1.0\"?>\n<MPD xmlns=\"urn:mpeg:dash:schema:mpd:2011\" type=\"static\"><Period>"
         "<AdaptationSet mimeType=\"video/mp4\"><SegmentTemplate "
         "initialization=\"$RepresentationID$/init.mp4\" "
         "media=\"$RepresentationID$/seg-$Number%05d$.m4s\" startNumber=\"3\"/>"
         "<Representation id=\"v1\" bandwidth=\"800000\"/><Representation id=\"v2\"/></AdaptationSet>"
         "</Period></MPD>",
         "http://h/live/v1/init.mp4", "http://h/live/v1/seg-00003.m4s"},
        {"template with a timeline, BaseURLs above it, entities",
         "<MPD><BaseURL>http://cdn/a/</BaseURL><Period><BaseURL>p1/</BaseURL><AdaptationSet>"
         "<Representation id=\"a\" bandwidth=\"64000\"><SegmentTemplate "
         "media=\"$Bandwidth$_$Time$.m4s?x=1&amp;y=2\" "
         "initialization=\"i.mp4\"><SegmentTimeline><S t=\"9000\" d=\"90\"/><S d=\"90\"/></SegmentTimeline>"
         "</SegmentTemplate></Representation></AdaptationSet></Period></MPD>",
         "http://cdn/a/p1/i.mp4", "http://cdn/a/p1/64000_9000.m4s?x=1&y=2",
         "http://cdn/a/p1/64000_9090.m4s?x=1&y=2"},
        {"a timeline with repeats: the last segment as the alternate, by number",
         "<MPD><Period><AdaptationSet><SegmentTemplate media=\"s$Number$.m4s\" "
         "startNumber=\"10\"><SegmentTimeline>"
         "<S t=\"0\" d=\"2\" r=\"3\"/><S d=\"3\"/></SegmentTimeline></SegmentTemplate><Representation "
         "id=\"r\"/>"
         "</AdaptationSet></Period></MPD>",
         "", "http://h/live/s10.m4s", "http://h/live/s14.m4s"},
        {"live, fixed duration: two before the live edge, startNumber's as the alternate",
         "<MPD type=\"dynamic\" availabilityStartTime=\"1970-01-01T01:00:00+01:00\"><Period><AdaptationSet>"
         "<SegmentTemplate media=\"n$Number$.ts\" duration=\"4000\" timescale=\"1000\"/><Representation "
         "id=\"r\"/>"
         "</AdaptationSet></Period></MPD>",
         "", "http://h/live/n249.ts", "http://h/live/n1.ts"},
        {"segment list",
         "<MPD><Period><AdaptationSet><Representation id=\"r\"><SegmentList><Initialization "
         "sourceURL=\"i.mp4\"/>"
         "<SegmentURL media=\"s1.m4s\"/><SegmentURL media=\"s2.m4s\"/></SegmentList></Representation>"
         "</AdaptationSet></Period></MPD>",
         "http://h/live/i.mp4", "http://h/live/s1.m4s"},
        {"BaseURL alone",
         "<MPD><Period><AdaptationSet><Representation id=\"r\"><BaseURL>movie.mp4</BaseURL>"
         "<SegmentBase indexRange=\"0-99\"/></Representation></AdaptationSet></Period></MPD>",
         "", "http://h/live/movie.mp4"},
        {"prefixed names, a BaseURL in CDATA",
         "<m:MPD xmlns:m=\"urn:mpeg:dash:schema:mpd:2011\"><m:Period><m:BaseURL><![CDATA[v/]]></m:BaseURL>"
         "<m:AdaptationSet><m:Representation id=\"r\"><m:SegmentList><m:SegmentURL media=\"s1.m4s\"/>"
         "</m:SegmentList></m:Representation></m:AdaptationSet></m:Period></m:MPD>",
         "", "http://h/live/v/s1.m4s"},
        {"no segment",
         "<MPD><Period><AdaptationSet><Representation id=\"r\"/></AdaptationSet></Period></MPD>", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_TRUE(isDashManifest(c.text)) << c.name;
        // The last argument is the current time in seconds since 1970, fixed so that the live case
        // has one answer. Its start, 01:00 at +01:00, is the epoch itself, and 4000 / 1000 gives
        // 4-second segments, so 1000 / 4 = 250 have passed. Numbered from the default 1, the
        // expected one is 1 + 250 - 2 = 249.
        DashFirst first = firstDashSegment(c.text, mpd, 1000.0);
        // An empty expected media address stands for nothing found. The last case is still a
        // manifest: being one and having a segment are separate answers.
        EXPECT_EQ(first.found, *c.mediaUrl != '\0') << c.name;
        EXPECT_EQ(first.initUrl, c.initUrl) << c.name;
        EXPECT_EQ(first.mediaUrl, c.mediaUrl) << c.name;
        EXPECT_EQ(first.alternateUrl, c.alternateUrl) << c.name;
    }
    EXPECT_FALSE(isDashManifest("<!DOCTYPE html><html><body>MPD</body></html>"));
    EXPECT_FALSE(isDashManifest("#EXTM3U\n"));
    // Not well-formed, or a DOCTYPE (whose entities are never expanded): no manifest, no segment.
    for (const char* text :
         {"<MPD><Period><BaseURL>a.mp4</BaseURL></MPD>",
          "<!DOCTYPE MPD [<!ENTITY b \"a.mp4\">]><MPD><Period><AdaptationSet><Representation>"
          "<BaseURL>&b;</BaseURL></Representation></AdaptationSet></Period></MPD>"}) {
        // The first text closes MPD while Period is still open. Both functions have to refuse it,
        // so a caller that goes straight to firstDashSegment gets no address either.
        EXPECT_FALSE(isDashManifest(text)) << text;
        EXPECT_FALSE(firstDashSegment(text, mpd, 1000.0).found) << text;
    }
    EXPECT_TRUE(isDashManifest("\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- made by a packager -->\n<MPD/>"));
}

// Builds n transport stream packets of 188 bytes, each a sync byte 0x47 and 0xff filling, after
// lead zero bytes. A lead of 100 imitates joining inside a packet: the sync bytes then lie at 100,
// 288, 476 and 664.
std::string tsPackets(int n, std::size_t lead = 0) {
    std::string packet(188, '\xff');
    packet[0] = '\x47';
    std::string out(lead, '\0');
    for (int i = 0; i < n; ++i) out += packet;
    return out;
}

// A short sync pattern can occur by chance, so a raw stream needs a second one at the right
// distance before it is named. If the bytes end before that point, the answer is needMore, except
// for a whole body of one transport packet. Containers with longer marks, such as mp4 and flv, are
// named at once.
TEST(MediaSniff, KindsByTheirFirstBytes) {
    using namespace std::string_literals;
    // One complete ADTS frame. Its length field gives 16: 0x02 counts 2 * 8, and the bits from
    // 0x80 and 0x1F add nothing. That is 7 header bytes plus 9 zeros, so in adts + adts the next
    // header starts at 16.
    const std::string adts = "\xFF\xF1\x50\x80\x02\x1F\xFC"s + std::string(9, '\0');
    // An MPEG-1 Layer III frame at 128 kbit/s and 44.1 kHz without padding: 144 * 128000 / 44100
    // rounds down to 417 bytes, the 4-byte header plus 413. The bad bit rate case has 0xF0 there,
    // whose top four bits, 15, are no valid rate.
    const std::string mp3 = "\xFF\xFB\x90\x64"s + std::string(413, '\0');
    const struct {
        const char* name;
        // The s suffix keeps zero bytes in the literals, where a plain C string would end. The
        // last four bytes of an ID3 header give the tag size, seven bits each: 00 00 01 00 is 128,
        // so audio would begin at 10 + 128 = 138. After a tag, one frame is enough without a
        // second to confirm it.
        std::string bytes;
        // True means no more bytes will come, so the answer must be settled: the short HTML page
        // is needMore when false and notMedia when true.
        bool whole;
        SniffStatus status;
        const char* kind;
    } cases[] = {
        {"mpeg-ts", tsPackets(3), false, SniffStatus::media, "mpeg-ts"},
        {"mpeg-ts from inside a packet", tsPackets(4, 100), false, SniffStatus::media, "mpeg-ts"},
        {"mpeg-ts, one packet so far", tsPackets(1), false, SniffStatus::needMore, ""},
        {"mpeg-ts, a body of one packet", tsPackets(1), true, SniffStatus::media, "mpeg-ts"},
        {"0x47 without the next sync", "\x47" + std::string(400, 'a'), false, SniffStatus::notMedia, ""},
        {"mp4", "\x00\x00\x00\x18"s + "ftypisom" + std::string(12, '\0'), false, SniffStatus::media, "mp4"},
        {"fmp4 segment", "\x00\x00\x00\x18"s + "styp" + std::string(16, '\0'), false, SniffStatus::media,
         "mp4"},
        {"fmp4 fragment", "\x00\x00\x01\x00"s + "moof", false, SniffStatus::media, "mp4"},
        {"box of another type", "\x00\x00\x00\x18"s + "abcd" + std::string(16, '\0'), true,
         SniffStatus::notMedia, ""},
        {"matroska", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x88matroska"s, false, SniffStatus::media,
         "matroska"},
        {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01\x42\x82\x84webm"s, false, SniffStatus::media, "webm"},
        {"flv", "FLV\x01\x05\x00\x00\x00\x09"s, false, SniffStatus::media, "flv"},
        {"adts", adts + adts, false, SniffStatus::media, "aac"},
        {"adts, next frame not yet here", adts, false, SniffStatus::needMore, ""},
        {"adts, next frame broken", adts + "xx", true, SniffStatus::notMedia, ""},
        {"mp3", mp3 + mp3, false, SniffStatus::media, "mp3"},
        {"mp3 header with a bad bit rate", "\xFF\xFB\xF0\x64"s + std::string(100, '\0'), true,
         SniffStatus::notMedia, ""},
        {"id3 before adts", "ID3\x04\x00\x00\x00\x00\x00\x02"s + "\0\0"s + adts, false, SniffStatus::media,
         "aac"},
        {"id3 before mp3", "ID3\x03\x00\x00\x00\x00\x00\x00"s + mp3, false, SniffStatus::media, "mp3"},
        {"id3, audio not yet here", "ID3\x04\x00\x00\x00\x00\x01\x00"s, false, SniffStatus::needMore, ""},
        {"id3 tag alone", "ID3\x04\x00\x00\x00\x00\x00\x00"s, true, SniffStatus::media, "id3"},
        {"html", "<!DOCTYPE html>\n<html>", true, SniffStatus::notMedia, ""},
        {"json", "{\"error\": \"gone\"}", true, SniffStatus::notMedia, ""},
        // Until 188 bytes have come, a packet may still begin further on.
        {"html, more to come", "<!DOCTYPE html>\n<html>", false, SniffStatus::needMore, ""},
        {"html past the first packet", "<!DOCTYPE html>" + std::string(400, ' '), false,
         SniffStatus::notMedia, ""},
        {"playlist", "#EXTM3U\n", true, SniffStatus::notMedia, ""},
        {"empty body", "", true, SniffStatus::notMedia, ""},
        {"nothing yet", "", false, SniffStatus::needMore, ""},
        {"a short start", "\xFF"s, false, SniffStatus::needMore, ""},
    };
    for (const auto& c : cases) {
        Sniff s = sniffMedia(c.bytes, c.whole);
        EXPECT_EQ(s.status, c.status) << c.name;
        // EXPECT_STREQ tells a null pointer from an empty string, so kind has to be empty, not
        // null, when nothing is recognised.
        EXPECT_STREQ(s.kind, c.kind) << c.name;
    }
}

// Surrounding blanks are trimmed and schemes match in either letter case. A missing port comes
// from the scheme: 80 for http, 443 for https and rtmps, 1935 for rtmp, 554 for rtsp. A port such
// as 99999, above 65535, makes the address bad.
TEST(ChannelAddress, WhatEachSchemeAsks) {
    const struct {
        const char* address;
        AddressKind kind;
        // Filled for http and rtsp, with the letter case as written, and empty for the other
        // kinds. Escaping works on UTF-8 bytes, so 直 becomes %E7%9B%B4, and an existing %20 does
        // not turn into %2520.
        const char* url;
        // Lower-cased, without user name and password, and with the brackets of an IPv6 address
        // kept. They set its own colons apart from the one before the port, so [::1/ without the
        // closing bracket is bad.
        const char* host;
        int port;
        // The reason for skipping: multicast for a group address, with or without the @, else the
        // scheme. A bad address leaves it empty.
        const char* detail;
    } cases[] = {
        {"http://10.0.0.1/live.m3u8", AddressKind::http, "http://10.0.0.1/live.m3u8", "10.0.0.1", 80, ""},
        {" HTTPS://CDN.example/x.ts \r", AddressKind::http, "HTTPS://CDN.example/x.ts", "cdn.example", 443,
         ""},
        // What a player escapes is escaped; escapes already there stay as they are.
        {"http://10.0.0.1/my channel/直播.m3u8?a=\"x\"&b=%20", AddressKind::http,
         "http://10.0.0.1/my%20channel/%E7%9B%B4%E6%92%AD.m3u8?a=%22x%22&b=%20", "10.0.0.1", 80, ""},
        {"rtmp://10.0.0.2/live/a", AddressKind::rtmp, "", "10.0.0.2", 1935, ""},
        {"rtmp://user:pw@10.0.0.2:1936/live", AddressKind::rtmp, "", "10.0.0.2", 1936, ""},
        {"rtmps://Live.example", AddressKind::rtmp, "", "live.example", 443, ""},
        {"rtsp://[2001:db8::1]/s", AddressKind::rtsp, "rtsp://[2001:db8::1]/s", "[2001:db8::1]", 554, ""},
        {"RTSP://[2001:db8::1]:8554", AddressKind::rtsp, "RTSP://[2001:db8::1]:8554", "[2001:db8::1]", 8554,
         ""},
        {"udp://@239.1.1.1:1234", AddressKind::skipped, "", "", 0, "multicast"},
        {"rtp://239.255.0.1:5004", AddressKind::skipped, "", "", 0, "multicast"},
        {"udp://10.0.0.3:1234", AddressKind::skipped, "", "", 0, "udp"},
        {"rtp://10.0.0.3:5004", AddressKind::skipped, "", "", 0, "rtp"},
        {"file:///etc/passwd", AddressKind::bad, "", "", 0, ""},
        {"ftp://10.0.0.1/a.ts", AddressKind::bad, "", "", 0, ""},
        {"mms://10.0.0.1/a", AddressKind::bad, "", "", 0, ""},
        {"http:///nohost", AddressKind::bad, "", "", 0, ""},
        {"rtsp://10.0.0.1:99999/", AddressKind::bad, "", "", 0, ""},
        {"rtsp://[::1/", AddressKind::bad, "", "", 0, ""},
        {"just text", AddressKind::bad, "", "", 0, ""},
        {"", AddressKind::bad, "", "", 0, ""},
    };
    for (const auto& c : cases) {
        AddressPlan p = planAddress(c.address);
        EXPECT_EQ(p.kind, c.kind) << c.address;
        EXPECT_EQ(p.url, c.url) << c.address;
        EXPECT_EQ(p.host, c.host) << c.address;
        EXPECT_EQ(p.port, c.port) << c.address;
        EXPECT_EQ(p.detail, c.detail) << c.address;
    }
}

}  // namespace
