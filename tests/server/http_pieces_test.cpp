// The pure pieces of the media server: request heads, ranges, answer headers and media addresses.
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_address.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

using namespace mivuno::server;

namespace {

constexpr const char* kETag = "ETag: 2F3482B6BC5CA53E25D4799AAA0C4297\r\n";

}  // namespace

TEST(RequestHead, StatusAndTokensFollowTheRequestLine) {
    struct Case {
        std::string bytes;
        ParseStatus status;
        bool head;
    };
    const Case cases[] = {
        {"GET /x HTTP/1.1\r\n\r\n", ParseStatus::complete, false},
        {"HEAD / HTTP/1.1\r\ngetContentFeatures.dlna.org: 1\r\n\r\n", ParseStatus::complete, true},
        {"   GET / HTTP/1.1\r\n\r\n", ParseStatus::complete, false},  // leading spaces are skipped
        {"GET / HTTP/1.1\n\n", ParseStatus::complete, false},         // bare line feeds end a head too
        {"GET / HTTP/1.0\r\n\r\n", ParseStatus::bad, false},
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
        }
    }
}

TEST(RequestHead, UsesBytesUpToItsEmptyLineAndStopsAtCapacity) {
    std::string request = "GET / HTTP/1.1\r\nRange: bytes=0-99\r\n\r\n";
    RequestHead h = readRequestHead(request + "GARBAGE");
    EXPECT_EQ(h.status, ParseStatus::complete);
    EXPECT_TRUE(h.ended);
    EXPECT_EQ(h.used, request.size());
    ASSERT_TRUE(h.rangeAt);
    EXPECT_EQ(request.substr(*h.rangeAt, 6), "Range:");

    // A request split anywhere: incomplete until its empty line has arrived.
    for (std::size_t cut = 1; cut < request.size(); ++cut)
        EXPECT_EQ(readRequestHead(request.substr(0, cut)).status, ParseStatus::incomplete) << cut;

    // A head longer than the buffer: what filled the buffer is answered; a Range past it is never seen.
    std::string big = "GET / HTTP/1.1\r\nX-Pad: " + std::string(2000, 'a') + "\r\nRange: bytes=0-9\r\n\r\n";
    h = readRequestHead(std::string_view(big).substr(0, kRequestCapacity));
    EXPECT_EQ(h.status, ParseStatus::complete);
    EXPECT_FALSE(h.ended);
    EXPECT_EQ(h.used, kRequestCapacity);
    EXPECT_FALSE(h.rangeAt);
    EXPECT_EQ(readRequestHead(big).used, kRequestCapacity);

    // "Range:" counts only in its exact letter case, and only inside the head.
    EXPECT_FALSE(readRequestHead("GET / HTTP/1.1\r\nrange: bytes=0-9\r\n\r\n").rangeAt);
    EXPECT_FALSE(readRequestHead("GET / HTTP/1.1\r\n\r\nRange: bytes=0-9").rangeAt);
}

TEST(Range, ResolvesAgainstTheFileSize) {
    struct Case {
        const char* header;  // nullptr: no Range header
        std::int64_t size;
        RangeAnswer answer;
        std::int64_t first, last;
    };
    const auto P = RangeAnswer::partial;
    const auto N = RangeAnswer::notSatisfiable;
    const Case cases[] = {
        {nullptr, 1000, RangeAnswer::whole, 0, 999},
        {"Range: bytes=0-", 1000, RangeAnswer::wholeWithRange, 0, 999},
        {"Range: bytes=0-99", 1000, P, 0, 99},
        {"Range: bytes=0-999", 1000, P, 0, 999},
        {"Range: bytes=0-5000", 1000, P, 0, 999},
        {"Range: bytes=500-", 1000, P, 500, 999},
        {"Range: bytes=500-5000", 1000, P, 500, 999},
        {"Range: bytes=999-999", 1000, P, 999, 999},
        {"Range: bytes=1000-", 1000, N, 0, -1},
        {"Range: bytes=600-500", 1000, N, 0, -1},
        {"Range: bytes=0-99,200-299", 1000, P, 0, 99},
        {"Range:bytes=7-8", 1000, P, 7, 8},      // white space between the name and "bytes=" is optional
        {"Range:  bytes= +7-8", 1000, P, 7, 8},  // and allowed before a number, with a sign
        {"Range: bytes=5-abc", 1000, P, 5, 999},
        {"Range: bytes=0--5", 1000, N, 0, -1},
        {"Range: bytes=-100", 1000, P, 900, 999},  // the last 100 bytes
        {"Range: bytes=-1000", 1000, P, 0, 999},
        {"Range: bytes=-5000", 1000, P, 0, 999},
        {"Range: bytes=-0", 1000, N, 0, -1},
        {"Range: bytes=-10-20", 1000, N, 0, -1},
        {"Range: bytes=abc", 1000, N, 0, -1},
        {"Range: bytes=", 1000, N, 0, -1},
        {"Range: items=0-9", 1000, N, 0, -1},
        {"Range: bytes=99999999999999999999999-", 1000, N, 0, -1},
        {"Range: bytes=5-99999999999999999999999", 1000, P, 5, 999},
        {"Range: bytes=-99999999999999999999999", 1000, P, 0, 999},
        {"Range: bytes=9223372036854775807-9223372036854775807", 1000, N, 0, -1},
        {"Range: bytes=-9223372036854775808-", 1000, P, 0, 999},
        // An empty file: the plain 200 with or without bytes=0-, 416 for any other range.
        {nullptr, 0, RangeAnswer::whole, 0, -1},
        {"Range: bytes=0-", 0, RangeAnswer::whole, 0, -1},
        {"Range: bytes=0-5", 0, N, 0, -1},
        {"Range: bytes=-5", 0, N, 0, -1},
        {"Range: bytes=3-", 0, N, 0, -1},
    };
    for (const Case& c : cases) {
        std::optional<RangeRequest> request;
        if (c.header) request = readRangeHeader(c.header);
        ResolvedRange r = resolveRange(request, c.size);
        const char* label = c.header ? c.header : "(none)";
        EXPECT_EQ(r.answer, c.answer) << label << " of " << c.size;
        if (r.answer != N) {
            EXPECT_EQ(r.first, c.first) << label;
            EXPECT_EQ(r.last, c.last) << label;
            EXPECT_EQ(r.count(), c.last - c.first + 1) << label;
        }
        EXPECT_EQ(r.size, c.size);
    }
}

TEST(Answer, HeadersByteForByte) {
    auto resolve = [](const char* header, std::int64_t size) {
        return resolveRange(header ? std::optional(readRangeHeader(header)) : std::nullopt, size);
    };
    EXPECT_EQ(answerHeader(resolve(nullptr, 1000), "clip.flv"),
              std::string("HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 1000\r\n") +
                  kETag + "\r\n");
    EXPECT_EQ(answerHeader(resolve("Range: bytes=0-", 1000), "clip.mp4"),
              std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Range: bytes 0-999/1000\r\nContent-Length: 1000\r\n") +
                  kETag + "\r\n");
    EXPECT_EQ(answerHeader(resolve("Range: bytes=500-", 1000), "clip.mp4"),
              std::string("HTTP/1.1 206 Partial Content\r\nContent-Type: application/octet-stream\r\n"
                          "Content-Range: bytes 500-999/1000\r\nContent-Length: 500\r\n"
                          "Content-Disposition: attachment; filename=\"clip.mp4\";\r\n") +
                  kETag + "\r\n");
    EXPECT_EQ(answerHeader(resolve("Range: bytes=600-500", 1000), "clip.mp4"),
              "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(
        answerHeader(resolve("Range: bytes=0-", 0), "empty.mp4"),
        std::string("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Length: 0\r\n") +
            kETag + "\r\n");
    // 64-bit numbers are written whole.
    EXPECT_NE(
        answerHeader(resolve("Range: bytes=5000000000-", 6000000000), "big")
            .find("Content-Range: bytes 5000000000-5999999999/6000000000\r\nContent-Length: 1000000000\r\n"),
        std::string::npos);
    EXPECT_EQ(kAnswerBadRequest.size(), 28u);
    EXPECT_EQ(kAnswerNotFound.size(), 26u);
    EXPECT_EQ(kAnswerNotSatisfiable.size(), 67u);
}

TEST(Answer, ContentTypeAndDispositionName) {
    EXPECT_EQ(contentTypeFor("clip.flv"), "video/x-flv");
    EXPECT_EQ(contentTypeFor("a.b.flv"), "video/x-flv");
    for (const char* other : {"clip.FLV", "clip.mp4", "clip", "flv", "clip.flv.mp4", ""})
        EXPECT_EQ(contentTypeFor(other), "application/octet-stream") << other;

    EXPECT_EQ(dispositionFileName("plain name.mp4"), "plain name.mp4");
    EXPECT_EQ(dispositionFileName("a\"b\\c.mp4"), "a\\\"b\\\\c.mp4");
    EXPECT_EQ(dispositionFileName("x\r\nSet-Cookie: y\t\x7f.mp4"), "x__Set-Cookie: y__.mp4");
    EXPECT_EQ(dispositionFileName("\xb5\xe7\xd3\xb0.mp4"),
              "\xb5\xe7\xd3\xb0.mp4");  // code page 936 bytes stay
}

TEST(MediaAddress, NameIsPercentEncoded) {
    EXPECT_EQ(mediaAddress("192.168.1.7", 8080, "my clip.mp4"), "http://192.168.1.7:8080/my%20clip.mp4");
    EXPECT_EQ(percentEncode("aZ09-._~!*'();:@&=+$,/?#[]%\n"),
              "aZ09-._~%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25%0A");
    EXPECT_EQ(percentEncode("\xe7\x94\xb5\xe5\xbd\xb1.mkv"), "%E7%94%B5%E5%BD%B1.mkv");
    EXPECT_EQ(mediaFileName("/home/u/Videos/a b.mp4"), "a b.mp4");
    EXPECT_EQ(mediaFileName("clip.mp4"), "clip.mp4");
    EXPECT_EQ(mediaFileName("/home/u/"), "");
}

TEST(RequestHead, FuzzRegressionsReadTheSameInPiecesAsWhole) {
    // Inputs the fuzzer once failed on (their last byte chose its piece size); every prefix that is no longer
    // incomplete must read like the whole.
    int seen = 0;
    for (const auto& entry :
         std::filesystem::directory_iterator(MIVUNO_TEST_DIR "/fixtures/fuzz-regressions")) {
        std::ifstream f(entry.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        ASSERT_FALSE(bytes.empty());
        bytes.pop_back();
        const RequestHead whole = readRequestHead(bytes);
        for (std::size_t end = 0; end <= bytes.size(); ++end) {
            RequestHead part = readRequestHead(std::string_view(bytes).substr(0, end));
            if (part.status == ParseStatus::incomplete) continue;
            EXPECT_EQ(part.status, whole.status) << entry.path() << " at " << end;
            if (part.status == ParseStatus::complete) {
                EXPECT_EQ(part.used, whole.used) << entry.path() << " at " << end;
                EXPECT_EQ(part.rangeAt, whole.rangeAt) << entry.path() << " at " << end;
            }
        }
        ++seen;
    }
    EXPECT_GE(seen, 1);
}
