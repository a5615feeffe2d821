// The media server over real sockets on loopback: every answer byte for byte, requests that arrive in pieces
// or never end, bad input, and the file that is served.
#include "server/media_server.h"

#include "platform/text.h"
#include "platform/thread.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

using namespace mivuno::server;
using namespace server_test;

namespace {

const std::string kETag = "ETag: 2F3482B6BC5CA53E25D4799AAA0C4297\r\n";
const std::string kOctet = "Content-Type: application/octet-stream\r\n";

std::string partialHeader(const std::string& type, int first, int last, int size, const std::string& name) {
    return "HTTP/1.1 206 Partial Content\r\nContent-Type: " + type + "\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) +
           "\r\nContent-Length: " + std::to_string(last - first + 1) +
           "\r\nContent-Disposition: attachment; filename=\"" + name + "\";\r\n" + kETag + "\r\n";
}

class MediaServerTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(port, 0);
        ASSERT_TRUE(writePatternFile(dir.file("clip.mp4"), 1000));
        setMediaFile(state, dir.file("clip.mp4"));
    }
    void TearDown() override { EXPECT_TRUE(server.stop()); }
    std::string get(const std::string& request) { return exchange(port, {request}); }

    TempDir dir;
    RunningServer server{MediaServerOptions{.chunkSize = 64 * 1024, .requestTimeoutMs = 400}};
    MediaServerState& state = server.state;
    const std::uint16_t port = server.port;
};

}  // namespace

TEST_F(MediaServerTest, AnswersByteForByte) {
    const std::string whole = "HTTP/1.1 200 OK\r\n" + kOctet + "Content-Length: 1000\r\n" + kETag + "\r\n";
    const std::string wholeWithRange = "HTTP/1.1 200 OK\r\n" + kOctet +
                                       "Content-Range: bytes 0-999/1000\r\nContent-Length: 1000\r\n" + kETag +
                                       "\r\n";
    const std::string oct = "application/octet-stream";
    const std::string unsatisfiable =
        "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
    const std::string bad = "HTTP/1.1 400 Bad Request\r\n\r\n";
    struct Case {
        std::string request;
        std::string header;
        int first, last;  // body bytes of the file; last < first for none
    };
    auto req = [](const std::string& head) { return head + "\r\nHost: x\r\n\r\n"; };
    auto ranged = [&](const std::string& range) {
        return req("GET /anything HTTP/1.1\r\nRange: bytes=" + range);
    };
    const Case cases[] = {
        {req("GET /anything HTTP/1.1"), whole, 0, 999},
        {ranged("0-"), wholeWithRange, 0, 999},
        {ranged("0-99"), partialHeader(oct, 0, 99, 1000, "clip.mp4"), 0, 99},
        {ranged("500-"), partialHeader(oct, 500, 999, 1000, "clip.mp4"), 500, 999},
        {ranged("500-5000"), partialHeader(oct, 500, 999, 1000, "clip.mp4"), 500, 999},
        {ranged("999-999"), partialHeader(oct, 999, 999, 1000, "clip.mp4"), 999, 999},
        {ranged("1000-"), unsatisfiable, 0, -1},
        {ranged("600-500"), unsatisfiable, 0, -1},
        {ranged("0-99,200-299"), partialHeader(oct, 0, 99, 1000, "clip.mp4"), 0, 99},
        {req("GET / HTTP/1.1\r\nrange: bytes=0-99"), whole, 0, 999},
        {ranged("-100"), partialHeader(oct, 900, 999, 1000, "clip.mp4"), 900, 999},
        {ranged("-10-20"), unsatisfiable, 0, -1},
        {ranged("junk"), unsatisfiable, 0, -1},
        {ranged("-99999999999999999999999"), partialHeader(oct, 0, 999, 1000, "clip.mp4"), 0, 999},
        {ranged("99999999999999999999999-"), unsatisfiable, 0, -1},
        {ranged("-9223372036854775808-9223372036854775807"), unsatisfiable, 0, -1},
        {ranged("5-99999999999999999999999"), partialHeader(oct, 5, 999, 1000, "clip.mp4"), 5, 999},
        // HEAD gets exactly the header the same GET gets, and no body.
        {req("HEAD / HTTP/1.1"), whole, 0, -1},
        {req("HEAD / HTTP/1.1\r\ngetContentFeatures.dlna.org: 1\r\nRange: bytes=10-19"),
         partialHeader(oct, 10, 19, 1000, "clip.mp4"), 0, -1},
        {req("GET / HTTP/1.0"), bad, 0, -1},
        {req("POST / HTTP/1.1"), bad, 0, -1},
        {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", bad, 0, -1},  // a TLS hello: answered at once
        // The request path plays no part: ".." or not, the file served is the one chosen.
        {req("GET /../../../../etc/passwd HTTP/1.1"), whole, 0, 999},
        {req("GET /%2e%2e/%2e%2e/etc/shadow HTTP/1.1"), whole, 0, 999},
    };
    for (const Case& c : cases) {
        Answer a = splitAnswer(get(c.request));
        EXPECT_EQ(a.header, c.header) << c.request;
        std::string body = c.last >= c.first ? patternBytes(c.first, c.last - c.first + 1) : "";
        EXPECT_TRUE(a.body == body) << c.request << ": body of " << a.body.size() << " bytes";
    }
}

TEST_F(MediaServerTest, RequestInPiecesKeepsItsRange) {
    // Split inside "Range:" and again inside the number, each piece in its own segment.
    std::string raw = exchange(port, {"GET / HTTP/1.1\r\nRa", "nge: bytes=10", "0-199\r\n\r\n"}, 100);
    Answer a = splitAnswer(raw);
    EXPECT_EQ(a.header, partialHeader("application/octet-stream", 100, 199, 1000, "clip.mp4"));
    EXPECT_TRUE(a.body == patternBytes(100, 100));
}

TEST_F(MediaServerTest, LongHeadAnswersWhatFilledTheBuffer) {
    // 10 KB of header: the first 1024 bytes are answered (the Range inside them counts, one past them does
    // not), and the unread rest does not reset the connection before the answer has arrived.
    std::string pad = "X-Pad: " + std::string(10 * 1024, 'p') + "\r\n";
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=0-9\r\n" + pad + "\r\n"));
    EXPECT_EQ(a.header, partialHeader("application/octet-stream", 0, 9, 1000, "clip.mp4"));
    EXPECT_TRUE(a.body == patternBytes(0, 10));
    a = splitAnswer(get("GET / HTTP/1.1\r\n" + pad + "Range: bytes=0-9\r\n\r\n"));
    EXPECT_EQ(a.header.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(a.body == patternBytes(0, 1000));
    a = splitAnswer(get("HEAD / HTTP/1.0\r\n" + pad + "\r\n"));
    EXPECT_EQ(a.header, "HTTP/1.1 400 Bad Request\r\n\r\n");
    // A larger file is still in the socket's send queue when the handler is done with it.
    ASSERT_TRUE(writePatternFile(dir.file("large.mp4"), 8u << 20));
    setMediaFile(state, dir.file("large.mp4"));
    a = splitAnswer(get("GET / HTTP/1.1\r\n" + pad + "\r\n"));
    EXPECT_EQ(a.body.size(), 8u << 20);
    EXPECT_TRUE(a.body == patternBytes(0, 8u << 20));
}

TEST_F(MediaServerTest, SilentOrUnfinishedRequestIsDroppedWithoutAnswer) {
    for (const std::vector<std::string>& pieces :
         {std::vector<std::string>{}, std::vector<std::string>{"GET / HTTP/1.1\r\nHost: x\r\n"}}) {
        const std::uint32_t start = mivuno::platform::tickCount();
        std::string raw = exchange(port, pieces, 0, 5000);
        std::uint32_t took = mivuno::platform::tickCount() - start;
        EXPECT_EQ(raw, "");
        EXPECT_GE(took, 300u);  // the configured 400 ms, with slack for the clock
        EXPECT_LT(took, 3000u);
    }
}

TEST_F(MediaServerTest, MissingFileIsNotFoundForEveryPath) {
    setMediaFile(state, dir.file("gone.mp4"));
    for (const char* path : {"/", "/clip.mp4", "/gone.mp4"})
        EXPECT_EQ(get(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
    setMediaFile(state, dir.path());  // a folder is no file to serve
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
    setMediaFile(state, "");
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
}

TEST_F(MediaServerTest, EmptyFileAndFlvType) {
    ASSERT_TRUE(writeFile(dir.file("empty.flv"), ""));
    setMediaFile(state, dir.file("empty.flv"));
    const std::string ok =
        "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 0\r\n" + kETag + "\r\n";
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), ok);
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=0-\r\n\r\n"), ok);
    const std::string no = "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=0-0\r\n\r\n"), no);
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=-1\r\n\r\n"), no);
}

TEST_F(MediaServerTest, NameCannotChangeTheHeader) {
    // The names a file system allows: quotes, backslashes, even a line break followed by a header.
    const std::string name = "we\"ird\\ \r\nSet-Cookie: a=b.mp4";
    ASSERT_TRUE(writePatternFile(dir.file(name), 1000));
    setMediaFile(state, dir.file(name));
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=1-2\r\n\r\n"));
    EXPECT_EQ(a.header,
              partialHeader("application/octet-stream", 1, 2, 1000, "we\\\"ird\\\\ __Set-Cookie: a=b.mp4"));
    EXPECT_TRUE(a.body == patternBytes(1, 2));
}

TEST_F(MediaServerTest, NativePathServesNamesTheAnsiPathCannotCarry) {
    // An emoji has no code page 936 form: the ANSI text holds "?", the native path still opens the file.
    const std::string native = dir.file("\xf0\x9f\x98\x80 clip.mp4");
    ASSERT_TRUE(writePatternFile(native, 1000));
    const std::string ansi = mivuno::platform::utf8ToAnsi(native);
    ASSERT_NE(mivuno::platform::ansiToUtf8(ansi), native);
    setMediaFile(state, ansi);
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
    setMediaFile(state, ansi, native);
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n"));
    EXPECT_EQ(a.header, partialHeader("application/octet-stream", 0, 3, 1000, "? clip.mp4"));
    EXPECT_TRUE(a.body == patternBytes(0, 4));
}

TEST_F(MediaServerTest, FileChosenWhileRequestsArriveIsServedWhole) {
    ASSERT_TRUE(writeFile(dir.file("b.flv"), std::string(300, 'b')));
    std::atomic<bool> done{false};
    std::thread chooser([&] {
        for (int i = 0; !done.load() && i < 100000; ++i)
            setMediaFile(state, i % 2 ? dir.file("b.flv") : dir.file("clip.mp4"));
    });
    for (int i = 0; i < 40; ++i) {
        Answer a = splitAnswer(get("GET / HTTP/1.1\r\n\r\n"));
        bool isA =
            a.header.find("Content-Length: 1000\r\n") != std::string::npos && a.body == patternBytes(0, 1000);
        bool isB = a.header.find("video/x-flv") != std::string::npos && a.body == std::string(300, 'b');
        EXPECT_TRUE(isA || isB) << a.header;
    }
    done = true;
    chooser.join();
}

TEST_F(MediaServerTest, FixtureRequestsGetTheStatusTheirNamesGive) {
    // Each fixture is named after the status it must get from the 1,000-byte file; they also seed the
    // fuzzers.
    int seen = 0;
    for (const auto& entry : std::filesystem::directory_iterator(MIVUNO_TEST_DIR "/fixtures/requests")) {
        const std::string name = entry.path().filename().string();
        if (entry.path().extension() != ".http") continue;
        Answer a = splitAnswer(get(readFile(entry.path().string())));
        EXPECT_EQ(a.header.substr(0, 12), "HTTP/1.1 " + name.substr(0, 3)) << name;
        if (name.rfind("206", 0) == 0 && a.header.find("HEAD") == std::string::npos) {
            EXPECT_NE(a.header.find("Content-Disposition: attachment; filename=\"clip.mp4\";\r\n"),
                      std::string::npos);
        }
        ++seen;
    }
    EXPECT_GE(seen, 10);
}
