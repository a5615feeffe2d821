// The pure pieces of the media server: request heads, ranges, answer headers, entity tags, media addresses
// and the pick of a video's subtitle.
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_address.h"
#include "server/subtitle_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace mivuno::server;

namespace {

// The headers every answer with a file's bytes ends with, for a video with the tag below.
const std::string kMediaTail =
    "Accept-Ranges: bytes\r\nETag: \"fd01-2a-3e8-5f5e100\"\r\ntransferMode.dlna.org: Streaming\r\n"
    "contentFeatures.dlna.org: "
    "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000\r\n";

// The tag is also spelled out in kMediaTail, so the two must change together. An empty
// captionAddress means the answer has no CaptionInfo.sec line.
const MediaDescription kClip{.fileName = "clip.mp4",
                             .contentType = "video/mp4",
                             .transferMode = "Streaming",
                             .entityTag = "\"fd01-2a-3e8-5f5e100\"",
                             .captionAddress = {}};

}  // namespace

TEST(RequestHead, StatusAndTokensFollowTheRequestLine) {
    // The last two fields have defaults that suit most rows. Rows that are not complete can leave
    // them alone, because the loop compares them only for a complete head.
    struct Case {
        std::string bytes;
        ParseStatus status;
        bool head;
        HttpVersion version = HttpVersion::http11;
        std::string target = "/";
    };
    const auto v10 = HttpVersion::http10;
    // "GE" may still grow into GET and is incomplete, while "POS" is already bad. The row with a
    // zero byte gives its length, 19, because a string built from the literal alone would stop at
    // the zero.
    const Case cases[] = {
        {"GET /x HTTP/1.1\r\n\r\n", ParseStatus::complete, false, HttpVersion::http11, "/x"},
        {"HEAD / HTTP/1.1\r\ngetContentFeatures.dlna.org: 1\r\n\r\n", ParseStatus::complete, true},
        {"   GET / HTTP/1.1\r\n\r\n", ParseStatus::complete, false},  // leading spaces are skipped
        {"GET / HTTP/1.1\n\n", ParseStatus::complete, false},         // bare line feeds end a head too
        {"GET /a%20b.mp4?x=1 HTTP/1.0\r\n\r\n", ParseStatus::complete, false, v10, "/a%20b.mp4?x=1"},
        {"HEAD / HTTP/1.0\r\n\r\n", ParseStatus::complete, true, v10},
        {"GET / HTTP/2.0\r\n\r\n", ParseStatus::bad, false},
        {"GET / HTTP/1.2\r\n\r\n", ParseStatus::bad, false},
        {"GET / http/1.1\r\n\r\n", ParseStatus::bad, false},
        {"GET /  HTTP/1.1\r\n\r\n", ParseStatus::bad, false},  // the version token then starts with a space
        {"get / HTTP/1.1\r\n\r\n", ParseStatus::bad, false},
        {"POST / HTTP/1.1\r\n\r\n", ParseStatus::bad, false},
        {"GET\r\n\r\n", ParseStatus::bad, false},
        {"\r\n\r\n", ParseStatus::bad, false},
        {"GET / HTTP/1.1\r\nHost: a\r\n", ParseStatus::incomplete, false},
        {"GE", ParseStatus::incomplete, false},
        {"", ParseStatus::incomplete, false},
        {"POS", ParseStatus::bad, false},  // can never become GET or HEAD: answered at once
        {"GETX", ParseStatus::bad, false},
        {std::string("GET / HTTP/1.1\r\n\0\r\n", 19), ParseStatus::complete,
         false},  // the text ends at a zero
    };
    for (const Case& c : cases) {
        RequestHead h = readRequestHead(c.bytes);
        EXPECT_EQ(h.status, c.status) << c.bytes;
        if (h.status == ParseStatus::complete) {
            EXPECT_EQ(h.head, c.head) << c.bytes;
            EXPECT_EQ(h.version, c.version) << c.bytes;
            // The target is reported as an offset and a size in the caller's bytes, not as a copy:
            // for "GET /x HTTP/1.1" they are 4 and 2. It stays percent-encoded and keeps its
            // query.
            EXPECT_EQ(c.bytes.substr(h.targetAt, h.targetSize), c.target) << c.bytes;
        }
    }
}

// used tells a caller how many bytes belong to the head, and ended whether the empty line was
// really seen. A head can be complete without having ended, when it filled the buffer first.
TEST(RequestHead, UsesBytesUpToItsEmptyLineAndStopsAtCapacity) {
    std::string request = "GET / HTTP/1.1\r\nRange: bytes=0-99\r\n\r\n";
    // The joined string is gone after this statement. The checks below can still use h because
    // they read only numbers from it and apply the offset to request, which starts with the same
    // bytes.
    RequestHead h = readRequestHead(request + "GARBAGE");
    EXPECT_EQ(h.status, ParseStatus::complete);
    EXPECT_TRUE(h.ended);
    // The head is 37 bytes: 16 for the request line, 19 for the Range line and 2 for the empty
    // line. The seven bytes after it are not counted.
    EXPECT_EQ(h.used, request.size());
    ASSERT_TRUE(h.rangeAt);
    EXPECT_EQ(request.substr(*h.rangeAt, 6), "Range:");

    // A request split anywhere: incomplete until its empty line has arrived.
    for (std::size_t cut = 1; cut < request.size(); ++cut)
        EXPECT_EQ(readRequestHead(request.substr(0, cut)).status, ParseStatus::incomplete) << cut;

    // A head longer than the buffer: what filled the buffer is answered; a Range past it is never seen.
    std::string big = "GET / HTTP/1.1\r\nX-Pad: " + std::string(2000, 'a') + "\r\nRange: bytes=0-9\r\n\r\n";
    // The padding has to push the Range line beyond kRequestCapacity. If the capacity grows past
    // that point, the padding must grow too, or the checks below no longer test a cut head.
    h = readRequestHead(std::string_view(big).substr(0, kRequestCapacity));
    EXPECT_EQ(h.status, ParseStatus::complete);
    // This is how a caller tells a head cut at the buffer's end from one that was read to its
    // empty line, as the status is the same for both.
    EXPECT_FALSE(h.ended);
    EXPECT_EQ(h.used, kRequestCapacity);
    EXPECT_FALSE(h.rangeAt);
    // Given the whole text instead of a cut one, the reader stops at the capacity by itself.
    EXPECT_EQ(readRequestHead(big).used, kRequestCapacity);

    // Only inside the head does a Range count.
    EXPECT_FALSE(readRequestHead("GET / HTTP/1.1\r\n\r\nRange: bytes=0-9").rangeAt);
}

TEST(RequestHead, HeaderNamesInAnyCaseAtTheStartOfTheirLine) {
    struct Case {
        std::string headers;                        // between the request line and the empty line
        // They count from the start of headers, so the rows stay readable; shifted turns them into
        // offsets in the whole request.
        std::optional<std::size_t> range, ifRange;  // offsets in the headers
    };
    const Case cases[] = {
        {"Range: bytes=0-9\r\n", 0, std::nullopt},
        {"range: bytes=0-9\r\n", 0, std::nullopt},
        {"RANGE:bytes=0-9\r\n", 0, std::nullopt},
        {"Host: x\r\nrAnGe: bytes=1-\r\n", 9, std::nullopt},
        // If-Range holds "Range:" but is a header of its own; so are X-Range and a value naming Range.
        {"If-Range: \"a\"\r\nRange: bytes=0-9\r\n", 15, 0},
        {"if-range: \"a\"\r\n", std::nullopt, 0},
        {"X-Range: bytes=0-9\r\nX-Note: Range: bytes=0-9\r\n", std::nullopt, std::nullopt},
        {"Range : bytes=0-9\r\n", std::nullopt, std::nullopt},          // no space before the colon
        {"Range: bytes=0-9\r\nRange: bytes=5-9\r\n", 0, std::nullopt},  // the first one counts
    };
    const std::string line = "GET / HTTP/1.1\r\n";
    for (const Case& c : cases) {
        const RequestHead h = readRequestHead(line + c.headers + "\r\n");
        ASSERT_EQ(h.status, ParseStatus::complete) << c.headers;
        // Adds the 16 bytes of the request line: the Range after "Host: x\r\n" is at 9 in the row
        // and must be found at 25. An absent header stays absent and is not turned into 16.
        auto shifted = [&](std::optional<std::size_t> at) {
            return at ? std::optional<std::size_t>(*at + line.size()) : std::nullopt;
        };
        EXPECT_EQ(h.rangeAt, shifted(c.range)) << c.headers;
        EXPECT_EQ(h.ifRangeAt, shifted(c.ifRange)) << c.headers;
    }
    // readRangeHeader takes text that begins at the header's name, which is where rangeAt points.
    // The unit "bytes" is matched in any case, like the name.
    EXPECT_EQ(readRangeHeader("range: BYTES=3-4").first, 3);
    EXPECT_EQ(readRangeHeader("RANGE: bytes=3-4").last, 4);
    // The value ends with its line and loses the spaces and tabs around it, but keeps its quotes,
    // which ifRangeMatches needs.
    EXPECT_EQ(headerValue("If-Range:  \"ab-1\" \t\r\nHost: x"), "\"ab-1\"");
    EXPECT_EQ(headerValue("If-Range:"), "");
}

// The query is dropped and each %XX becomes one byte, with hex digits in either case. The result
// is raw bytes, not checked text.
TEST(RequestHead, DecodedPathForComparingOnly) {
    EXPECT_EQ(decodedPath("/my%20clip.srt"), "/my clip.srt");
    EXPECT_EQ(decodedPath("/%E7%94%B5%e5%bd%b1.srt?t=1"), "/\xe7\x94\xb5\xe5\xbd\xb1.srt");
    EXPECT_EQ(decodedPath("/100%.srt"), "/100%.srt");  // a '%' without two hex digits stays
    EXPECT_EQ(decodedPath("/a%2"), "/a%2");
    EXPECT_EQ(decodedPath("/a%zz"), "/a%zz");
    // An encoded slash turns into a real one, so "/a%2Fb" and "/a/b" can no longer be told apart.
    // That is harmless when comparing but would be wrong for splitting a path into folders.
    EXPECT_EQ(decodedPath("/a%2Fb"), "/a/b");
    EXPECT_EQ(decodedPath(""), "");
}

// There are three outcomes: a valid range that meets the file is partial, a valid one that misses
// it is not satisfiable, and anything malformed counts as if no range had been asked for.
TEST(Range, ResolvesAgainstTheFileSize) {
    struct Case {
        const char* header;  // nullptr: no Range header
        std::int64_t size;
        RangeAnswer answer;
        std::int64_t first, last;
    };
    const auto P = RangeAnswer::partial;
    const auto N = RangeAnswer::notSatisfiable;
    const auto W = RangeAnswer::whole;
    // Of a list only the first range is served, yet all of it must be valid: "0-99,200-100" gives
    // the whole file. Numbers too large for 64 bits do not wrap: as a start they lie past the end,
    // as an end they are cut to 999, and as a suffix length they mean the whole file. A suffix
    // counts from the end, so -100 of 1000 is 1000 - 100 = 900 to 999.
    const Case cases[] = {
        {nullptr, 1000, W, 0, 999},
        {"Range: bytes=0-", 1000, P, 0, 999},  // from the first byte on is a range like any other
        {"Range: bytes=0-99", 1000, P, 0, 99},
        {"Range: bytes=0-999", 1000, P, 0, 999},
        {"Range: bytes=0-5000", 1000, P, 0, 999},
        {"Range: bytes=500-", 1000, P, 500, 999},
        {"Range: bytes=500-5000", 1000, P, 500, 999},
        {"Range: bytes=999-999", 1000, P, 999, 999},
        {"Range: bytes=1000-", 1000, N, 0, -1},
        {"Range: bytes=0-99,200-299", 1000, P, 0, 99},
        {"Range: bytes=0-99 , 200-299", 1000, P, 0, 99},  // white space around the commas
        {"Range: bytes=,0-9,,20-29,", 1000, P, 0, 9},     // empty elements of the list count for nothing
        {"Range:bytes=7-8", 1000, P, 7, 8},        // white space between the name and "bytes=" is optional
        {"Range:  bytes= 7-8 \t", 1000, P, 7, 8},  // and allowed around the value
        {"Range: BYTES=7-8", 1000, P, 7, 8},
        {"Range: bytes=7-8\r\nHost: x", 1000, P, 7, 8},  // the value ends with its line
        {"Range: bytes=-100", 1000, P, 900, 999},        // the last 100 bytes
        {"Range: bytes=-1000", 1000, P, 0, 999},
        {"Range: bytes=-5000", 1000, P, 0, 999},
        {"Range: bytes=-0", 1000, N, 0, -1},
        {"Range: bytes=99999999999999999999999-", 1000, N, 0, -1},
        {"Range: bytes=5-99999999999999999999999", 1000, P, 5, 999},
        {"Range: bytes=-99999999999999999999999", 1000, P, 0, 999},
        {"Range: bytes=9223372036854775807-9223372036854775807", 1000, N, 0, -1},
        // Not a valid range set: the header is ignored and the whole file answered.
        {"Range: bytes=600-500", 1000, W, 0, 999},
        {"Range: bytes=0-99,200-100", 1000, W, 0, 999},
        {"Range: bytes=0-99,junk", 1000, W, 0, 999},
        {"Range: bytes=+5-10", 1000, W, 0, 999},
        {"Range:  bytes= +7-8", 1000, W, 0, 999},
        {"Range: bytes=5", 1000, W, 0, 999},
        {"Range: bytes=1-2-3", 1000, W, 0, 999},
        {"Range: bytes=5-abc", 1000, W, 0, 999},
        {"Range: bytes=5 -9", 1000, W, 0, 999},
        {"Range: bytes=5-9 x", 1000, W, 0, 999},
        {"Range: bytes=0--5", 1000, W, 0, 999},
        {"Range: bytes=-10-20", 1000, W, 0, 999},
        {"Range: bytes=-", 1000, W, 0, 999},
        {"Range: bytes=abc", 1000, W, 0, 999},
        {"Range: bytes=", 1000, W, 0, 999},
        {"Range: bytes=,", 1000, W, 0, 999},
        {"Range: bytes=\r\n0-9", 1000, W, 0, 999},
        {"Range: items=0-9", 1000, W, 0, 999},
        {"Range: bytes 0-9", 1000, W, 0, 999},
        {"Range: bytes=-9223372036854775808-", 1000, W, 0, 999},
        // An empty file: the plain 200 with or without bytes=0-, 416 for any other range.
        {nullptr, 0, W, 0, -1},
        {"Range: bytes=0-", 0, W, 0, -1},
        {"Range: bytes=0-5", 0, N, 0, -1},
        {"Range: bytes=-5", 0, N, 0, -1},
        {"Range: bytes=3-", 0, N, 0, -1},
    };
    for (const Case& c : cases) {
        std::optional<RangeRequest> request;
        // Without a header the optional stays empty, which is a different input from a header that
        // cannot be read, even though both end in the whole file.
        if (c.header) request = readRangeHeader(c.header);
        ResolvedRange r = resolveRange(request, c.size);
        const char* label = c.header ? c.header : "(none)";
        EXPECT_EQ(r.answer, c.answer) << label << " of " << c.size;
        // A range that cannot be satisfied has no bytes to name, so the 0 and -1 in those rows
        // only fill the columns and are not compared.
        if (r.answer != N) {
            EXPECT_EQ(r.first, c.first) << label;
            EXPECT_EQ(r.last, c.last) << label;
            // Both ends are inclusive, hence the + 1. An empty file is 0 to -1, which makes the
            // count 0.
            EXPECT_EQ(r.count(), c.last - c.first + 1) << label;
        }
        EXPECT_EQ(r.size, c.size);
    }
}

// Whole answers are compared, so the order of the header lines is fixed as well as their text. A
// new header has to be added to each expected string it appears in.
TEST(Answer, HeadersByteForByte) {
    // Runs the same steps as the Range test, so each answer below comes from a resolved header and
    // not from a range made by hand.
    auto resolve = [](const char* header, std::int64_t size) {
        return resolveRange(header ? std::optional(readRangeHeader(header)) : std::nullopt, size);
    };
    const auto v11 = HttpVersion::http11;
    EXPECT_EQ(answerHeader(resolve(nullptr, 1000), v11, kClip),
              "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + kMediaTail + "\r\n");
    EXPECT_EQ(answerHeader(resolve(nullptr, 1000), HttpVersion::http10, kClip),
              "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + kMediaTail + "\r\n");
    // The range covers the whole file, but it was asked for, so the answer is 206 with a
    // Content-Range. Only the 206 answers carry a Content-Disposition.
    EXPECT_EQ(answerHeader(resolve("Range: bytes=0-", 1000), v11, kClip),
              "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Range: bytes 0-999/1000\r\n"
              "Content-Length: 1000\r\nContent-Disposition: attachment; filename=\"clip.mp4\";\r\n" +
                  kMediaTail + "\r\n");
    // 500 to 999 is 999 - 500 + 1 = 500 bytes. Content-Length is the size of the part, while the
    // file's size stands after the slash.
    EXPECT_EQ(
        answerHeader(resolve("Range: bytes=500-", 1000), v11, kClip),
        "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp4\r\nContent-Range: bytes 500-999/1000\r\n"
        "Content-Length: 500\r\nContent-Disposition: attachment; filename=\"clip.mp4\";\r\n" +
            kMediaTail + "\r\n");
    EXPECT_EQ(answerHeader(resolve("Range: bytes=600-500", 1000), v11, kClip),
              "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + kMediaTail + "\r\n");
    EXPECT_EQ(answerHeader(resolve("Range: bytes=1000-", 1000), v11, kClip),
              "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */1000\r\n"
              "Content-Length: 0\r\nAccept-Ranges: bytes\r\n\r\n");
    // An empty file has no byte for "0-" to start at, and is still answered with a plain 200 of
    // length 0 instead of 416.
    EXPECT_EQ(answerHeader(resolve("Range: bytes=0-", 0), v11, kClip),
              "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 0\r\n" + kMediaTail + "\r\n");
    // A video with a subtitle names the subtitle's address; a subtitle is a background transfer.
    MediaDescription captioned = kClip;
    // The caption line comes after the common tail and before the empty line. The address is
    // written as it is given, so it must already be encoded.
    captioned.captionAddress = "http://192.168.1.7:8080/clip.srt";
    EXPECT_EQ(answerHeader(resolve(nullptr, 1000), v11, captioned),
              "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + kMediaTail +
                  "CaptionInfo.sec: http://192.168.1.7:8080/clip.srt\r\n\r\n");
    // Served to a web player (a Cast receiver): any origin may read it.
    captioned.anyOrigin = true;
    EXPECT_EQ(
        answerHeader(resolve(nullptr, 1000), v11, captioned),
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + kMediaTail +
            "CaptionInfo.sec: http://192.168.1.7:8080/clip.srt\r\nAccess-Control-Allow-Origin: *\r\n\r\n");
    // The description alone decides the transfer mode and the type; the DLNA features line is the
    // same as for a video.
    const MediaDescription srt{.fileName = "clip.srt",
                               .contentType = "application/x-subrip",
                               .transferMode = "Background",
                               .entityTag = "\"1-2-3-4\"",
                               .captionAddress = {}};
    EXPECT_EQ(answerHeader(resolve(nullptr, 30), v11, srt),
              "HTTP/1.1 200 OK\r\nContent-Type: application/x-subrip\r\nContent-Length: 30\r\n"
              "Accept-Ranges: bytes\r\nETag: \"1-2-3-4\"\r\ntransferMode.dlna.org: Background\r\n"
              "contentFeatures.dlna.org: "
              "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000"
              "\r\n\r\n");
    // 64-bit numbers are written whole.
    EXPECT_NE(
        answerHeader(resolve("Range: bytes=5000000000-", 6000000000), v11, kClip)
            .find("Content-Range: bytes 5000000000-5999999999/6000000000\r\nContent-Length: 1000000000\r\n"),
        std::string::npos);
    // The 400 is a fixed text that always says HTTP/1.1, while the 404 repeats the version it is
    // given. Neither has a Content-Length, so by HTTP's rules the client takes the body to last
    // until the connection closes.
    EXPECT_EQ(kAnswerBadRequest, "HTTP/1.1 400 Bad Request\r\n\r\n");
    EXPECT_EQ(notFoundAnswer(HttpVersion::http10), "HTTP/1.0 404 Not Found\r\n\r\n");
    EXPECT_EQ(notFoundAnswer(v11), "HTTP/1.1 404 Not Found\r\n\r\n");
}

TEST(Answer, EntityTagPerFileVersionAndIfRange) {
    // Each part is written in hex without leading zeros: 42 becomes 2a, 1000 becomes 3e8 and
    // 100000000 becomes 5f5e100. The quotes belong to the tag, so it can go into the ETag line
    // unchanged.
    EXPECT_EQ(entityTag(0xfd01, 42, 1000, 100000000), "\"fd01-2a-3e8-5f5e100\"");
    EXPECT_EQ(entityTag(0, 0, 0, 0), "\"0-0-0-0\"");
    // The largest values keep all 16 digits, so no part is narrowed to 32 bits on the way.
    EXPECT_EQ(entityTag(~0ull, ~0ull, INT64_MAX, INT64_MAX),
              "\"ffffffffffffffff-ffffffffffffffff-7fffffffffffffff-7fffffffffffffff\"");
    // Each part tells files apart: another device, inode, size or time is another tag.
    const std::string base = entityTag(1, 2, 3, 4);
    // Each of the four tags changes a single part to 9, so a part left out of the tag would make
    // one of them equal to base.
    for (const std::string& other :
         {entityTag(9, 2, 3, 4), entityTag(1, 9, 3, 4), entityTag(1, 2, 9, 4), entityTag(1, 2, 3, 9)})
        EXPECT_NE(other, base);

    const std::string tag = "\"fd01-2a-3e8-5f5e100\"";
    // Only the exact tag matches, quotes included. A weak tag, one without quotes, a date or an
    // empty value does not, and If-Range then calls for the whole file: joining a part to an older
    // copy of the file would corrupt it.
    EXPECT_TRUE(ifRangeMatches("\"fd01-2a-3e8-5f5e100\"", tag));
    for (const char* stale : {"\"fd01-2a-3e8-5f5e101\"", "W/\"fd01-2a-3e8-5f5e100\"", "fd01-2a-3e8-5f5e100",
                              "2F3482B6BC5CA53E25D4799AAA0C4297", "Tue, 22 Dec 2026 07:00:00 GMT", ""})
        EXPECT_FALSE(ifRangeMatches(stale, tag)) << stale;
}

// The name ends up between quotes in a header line, so a quote or backslash in it gets a backslash
// in front to keep it from ending the value early.
TEST(Answer, DispositionName) {
    EXPECT_EQ(dispositionFileName("plain name.mp4"), "plain name.mp4");
    EXPECT_EQ(dispositionFileName("a\"b\\c.mp4"), "a\\\"b\\\\c.mp4");
    // Each control byte becomes one underscore, so "x\r\n" turns into "x__". A line break left in
    // the name would start a header line of its own.
    EXPECT_EQ(dispositionFileName("x\r\nSet-Cookie: y\t\x7f.mp4"), "x__Set-Cookie: y__.mp4");
    EXPECT_EQ(dispositionFileName("\xb5\xe7\xd3\xb0.mp4"),
              "\xb5\xe7\xd3\xb0.mp4");  // code page 936 bytes stay
}

// The base name runs up to the last dot and must match exactly, case included: "Film.srt" and
// "film.en.srt" do not belong to film.mkv, whereas "my film.2024.srt" does belong to "my
// film.2024.mp4".
TEST(Subtitle, PicksTheSameBaseNameBesideTheVideo) {
    struct Case {
        const char* video;
        std::vector<std::string> names;
        std::optional<std::string> pick;
    };
    // .srt wins over .vtt wherever the two stand in the list. With both film.Srt and film.SRT
    // present the second is taken, so the list's order does not settle that either. The result is
    // the name as listed, with its own case, so that it can be opened.
    const Case cases[] = {
        {"film.mkv", {"film.mkv", "film.srt"}, "film.srt"},
        {"film.mkv", {"film.mkv", "film.vtt"}, "film.vtt"},
        {"film.mkv", {"film.vtt", "film.srt"}, "film.srt"},  // .srt first
        {"film.mkv", {"film.SRT"}, "film.SRT"},              // the extension's case does not count
        {"film.mkv", {"film.Srt", "film.SRT", "film.vtt"}, "film.SRT"},
        {"film.mkv", {"Film.srt", "film.en.srt", "film.srt.bak", "film", "film.", "film.sub"}, std::nullopt},
        {"my film.2024.mp4", {"my film.2024.srt"}, "my film.2024.srt"},
        {"film.mkv", {}, std::nullopt},
        {"film", {"film.srt"}, std::nullopt},  // a name without an extension
        {".mp4", {".srt"}, std::nullopt},      // nor a dot-file
        {"\xb5\xe7.mp4", {"\xb5\xe7.vtt"}, "\xb5\xe7.vtt"},
    };
    for (const Case& c : cases) EXPECT_EQ(pickSubtitleName(c.video, c.names), c.pick) << c.video;
}

// The function takes a single file name and adds the slash before it by itself; host and port are
// written as given.
TEST(MediaAddress, NameIsPercentEncoded) {
    EXPECT_EQ(mediaAddress("192.168.1.7", 8080, "my clip.mp4"), "http://192.168.1.7:8080/my%20clip.mp4");
    // Only letters, digits and "-._~" stay as they are. The slash is encoded too, because the
    // input is one name: left alone, it would split the address into folders.
    EXPECT_EQ(percentEncode("aZ09-._~!*'();:@&=+$,/?#[]%\n"),
              "aZ09-._~%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25%0A");
    // Encoding goes byte by byte, so two characters of three bytes each become six %XX groups.
    // decodedPath turns them back into the same bytes.
    EXPECT_EQ(percentEncode("\xe7\x94\xb5\xe5\xbd\xb1.mkv"), "%E7%94%B5%E5%BD%B1.mkv");
}

// A server that reads from a socket sees a request grow piece by piece. Once a prefix has been
// given a verdict, the bytes that follow must not change it, or the answer would depend on how the
// network split the request.
TEST(RequestHead, FuzzRegressionsReadTheSameInPiecesAsWhole) {
    // The fuzzer's regression inputs (their last byte chose its piece size); every prefix that is no longer
    // incomplete must read like the whole.
    int seen = 0;
    // The directory's path is joined from a macro and a literal at compile time. The iterator
    // throws if the folder is missing, which fails the test.
    for (const auto& entry :
         std::filesystem::directory_iterator(MIVUNO_TEST_DIR "/fixtures/fuzz-regressions")) {
        // Binary mode matters where text mode would rewrite "\r\n", since these inputs have to
        // arrive byte for byte.
        std::ifstream f(entry.path(), std::ios::binary);
        // The extra parentheses around the first iterator keep the line from being read as the
        // declaration of a function.
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        // Must come before pop_back, which is undefined on an empty string.
        ASSERT_FALSE(bytes.empty());
        bytes.pop_back();
        const RequestHead whole = readRequestHead(bytes);
        // Starts at the empty prefix and includes the full length, so the last round compares the
        // whole input with itself.
        for (std::size_t end = 0; end <= bytes.size(); ++end) {
            RequestHead part = readRequestHead(std::string_view(bytes).substr(0, end));
            if (part.status == ParseStatus::incomplete) continue;
            EXPECT_EQ(part.status, whole.status) << entry.path() << " at " << end;
            if (part.status == ParseStatus::complete) {
                // Only a complete head is compared further. Equal used and rangeAt mean that a
                // caller acting on the prefix cuts the input at the same byte and finds the same
                // Range line.
                EXPECT_EQ(part.used, whole.used) << entry.path() << " at " << end;
                EXPECT_EQ(part.rangeAt, whole.rangeAt) << entry.path() << " at " << end;
            }
        }
        ++seen;
    }
    // Without this an empty folder would let the test pass with nothing read.
    EXPECT_GE(seen, 1);
}
