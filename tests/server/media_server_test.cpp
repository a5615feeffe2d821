// The media server over real sockets on loopback: every answer byte for byte, requests that arrive in pieces
// or never end, bad input, the file that is served and its subtitle.
#include "server/media_server.h"
#include "server/http_answer.h"

#include "platform/file_handle.h"
#include "platform/text.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace mivuno::server;
using namespace server_test;

namespace {

const std::string kFeatures =
    "contentFeatures.dlna.org: "
    "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000\r\n";

// The entity tag of the file at path as it is now (its form is checked against literals in the pieces test).
std::string tagOf(const std::string& path) {
    mivuno::platform::OpenedFile f = mivuno::platform::openRegularFile(path);
    if (!f.ok()) return "(cannot open " + path + ")";
    return entityTag(
        f.file.identity().device, f.file.identity().inode, f.file.size(),
        std::chrono::duration_cast<std::chrono::nanoseconds>(f.file.modified().time_since_epoch()).count());
}

// The headers every answer with a file's bytes ends with.
std::string tail(const std::string& tag, const std::string& mode = "Streaming") {
    return "Accept-Ranges: bytes\r\nETag: " + tag + "\r\ntransferMode.dlna.org: " + mode + "\r\n" + kFeatures;
}

std::string partialHeader(const std::string& type, int first, int last, int size, const std::string& name,
                          const std::string& tag, const std::string& version = "HTTP/1.1") {
    return version + " 206 Partial Content\r\nContent-Type: " + type + "\r\nContent-Range: bytes " +
           std::to_string(first) + "-" + std::to_string(last) + "/" + std::to_string(size) +
           "\r\nContent-Length: " + std::to_string(last - first + 1) +
           "\r\nContent-Disposition: attachment; filename=\"" + name + "\";\r\n" + tail(tag) + "\r\n";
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
    const std::string tag = tagOf(dir.file("clip.mp4"));
    ASSERT_EQ(tag.front(), '"');
    const std::string whole =
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + tail(tag) + "\r\n";
    const std::string whole10 =
        "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + tail(tag) + "\r\n";
    const std::string oct = "video/mp4";
    const std::string unsatisfiable =
        "HTTP/1.1 416 Requested Range Not Satisfiable\r\n"
        "Content-Range: bytes */1000\r\nContent-Length: 0\r\nAccept-Ranges: bytes\r\n\r\n";
    const std::string bad = "HTTP/1.1 400 Bad Request\r\n\r\n";
    auto partial = [&](int first, int last, const std::string& version = "HTTP/1.1") {
        return partialHeader(oct, first, last, 1000, "clip.mp4", tag, version);
    };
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
        {ranged("0-"), partial(0, 999), 0, 999},
        {ranged("0-99"), partial(0, 99), 0, 99},
        {ranged("500-"), partial(500, 999), 500, 999},
        {ranged("500-5000"), partial(500, 999), 500, 999},
        {ranged("999-999"), partial(999, 999), 999, 999},
        {ranged("1000-"), unsatisfiable, 0, -1},
        {ranged("600-500"), whole, 0, 999},  // not a valid range: ignored
        {ranged("0-99,200-299"), partial(0, 99), 0, 99},
        // Header names in any letter case.
        {req("GET / HTTP/1.1\r\nrange: bytes=0-99"), partial(0, 99), 0, 99},
        {req("GET / HTTP/1.1\r\nRANGE: BYTES=5-9"), partial(5, 9), 5, 9},
        // If-Range: the range holds only for this very version of this file.
        {req("GET / HTTP/1.1\r\nIf-Range: " + tag + "\r\nRange: bytes=10-19"), partial(10, 19), 10, 19},
        {req("GET / HTTP/1.1\r\nif-range: " + tag + "\r\nrange: bytes=10-19"), partial(10, 19), 10, 19},
        {req("GET / HTTP/1.1\r\nIf-Range: \"0-0-3e8-0\"\r\nRange: bytes=10-19"), whole, 0, 999},
        {req("GET / HTTP/1.1\r\nIf-Range: W/" + tag + "\r\nRange: bytes=10-19"), whole, 0, 999},
        {req("GET / HTTP/1.1\r\nIf-Range: 2F3482B6BC5CA53E25D4799AAA0C4297\r\nRange: bytes=10-19"), whole, 0,
         999},
        {req("GET / HTTP/1.1\r\nIf-Range: Tue, 22 Dec 2026 07:00:00 GMT\r\nRange: bytes=10-19"), whole, 0,
         999},
        {req("GET / HTTP/1.1\r\nIf-Range: \"stale\""), whole, 0, 999},
        {ranged("-100"), partial(900, 999), 900, 999},
        {ranged("-10-20"), whole, 0, 999},
        {ranged("junk"), whole, 0, 999},
        {ranged("+5-10"), whole, 0, 999},
        {ranged("5"), whole, 0, 999},
        {ranged("1-2-3"), whole, 0, 999},
        {ranged("-99999999999999999999999"), partial(0, 999), 0, 999},
        {ranged("99999999999999999999999-"), unsatisfiable, 0, -1},
        {ranged("-9223372036854775808-9223372036854775807"), whole, 0, 999},
        {ranged("5-99999999999999999999999"), partial(5, 999), 5, 999},
        // HEAD gets exactly the header the same GET gets, and no body.
        {req("HEAD / HTTP/1.1"), whole, 0, -1},
        {req("HEAD / HTTP/1.1\r\ngetContentFeatures.dlna.org: 1\r\nRange: bytes=10-19"), partial(10, 19), 0,
         -1},
        // HTTP/1.0 is answered in its own version.
        {req("GET / HTTP/1.0"), whole10, 0, 999},
        {req("GET / HTTP/1.0\r\nRange: bytes=0-99"), partial(0, 99, "HTTP/1.0"), 0, 99},
        {req("HEAD / HTTP/1.0"), whole10, 0, -1},
        {req("GET / HTTP/1.2"), bad, 0, -1},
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
    EXPECT_EQ(a.header, partialHeader("video/mp4", 100, 199, 1000, "clip.mp4", tagOf(dir.file("clip.mp4"))));
    EXPECT_TRUE(a.body == patternBytes(100, 100));
}

TEST_F(MediaServerTest, LongHeadAnswersWhatFilledTheBuffer) {
    // 10 KB of header: the first 1024 bytes are answered (the Range inside them counts, one past them does
    // not), and the unread rest does not reset the connection before the answer has arrived.
    std::string pad = "X-Pad: " + std::string(10 * 1024, 'p') + "\r\n";
    const std::string tag = tagOf(dir.file("clip.mp4"));
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=0-9\r\n" + pad + "\r\n"));
    EXPECT_EQ(a.header, partialHeader("video/mp4", 0, 9, 1000, "clip.mp4", tag));
    EXPECT_TRUE(a.body == patternBytes(0, 10));
    a = splitAnswer(get("GET / HTTP/1.1\r\n" + pad + "Range: bytes=0-9\r\n\r\n"));
    EXPECT_EQ(a.header.substr(0, 17), "HTTP/1.1 200 OK\r\n");
    EXPECT_TRUE(a.body == patternBytes(0, 1000));
    a = splitAnswer(get("HEAD / HTTP/1.0\r\n" + pad + "\r\n"));
    EXPECT_EQ(a.header,
              "HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" + tail(tag) + "\r\n");
    EXPECT_EQ(a.body, "");
    a = splitAnswer(get("POST / HTTP/1.1\r\n" + pad + "\r\n"));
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
        const auto start = std::chrono::steady_clock::now();
        std::string raw = exchange(port, pieces, 0, 5000);
        const int took = msSince(start);
        EXPECT_EQ(raw, "");
        EXPECT_GE(took, 300);  // the configured 400 ms, with slack for the clock
        EXPECT_LT(took, 3000);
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
    ASSERT_TRUE(writeFile(dir.file("empty.FLV"), ""));
    setMediaFile(state, dir.file("empty.FLV"));
    const std::string ok = "HTTP/1.1 200 OK\r\nContent-Type: video/x-flv\r\nContent-Length: 0\r\n" +
                           tail(tagOf(dir.file("empty.FLV"))) + "\r\n";
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), ok);
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=0-\r\n\r\n"), ok);
    const std::string no =
        "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Range: bytes */0\r\n"
        "Content-Length: 0\r\nAccept-Ranges: bytes\r\n\r\n";
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=0-0\r\n\r\n"), no);
    EXPECT_EQ(get("GET / HTTP/1.1\r\nRange: bytes=-1\r\n\r\n"), no);
}

TEST_F(MediaServerTest, NameCannotChangeTheHeader) {
    // The names a file system allows: quotes, backslashes, even a line break followed by a header.
    const std::string name = "we\"ird\\ \r\nSet-Cookie: a=b.mp4";
    ASSERT_TRUE(writePatternFile(dir.file(name), 1000));
    setMediaFile(state, dir.file(name));
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=1-2\r\n\r\n"));
    EXPECT_EQ(a.header, partialHeader("video/mp4", 1, 2, 1000, "we\\\"ird\\\\ __Set-Cookie: a=b.mp4",
                                      tagOf(dir.file(name))));
    EXPECT_TRUE(a.body == patternBytes(1, 2));
}

TEST_F(MediaServerTest, NativePathServesNamesTheAnsiPathCannotCarry) {
    // A name that is no UTF-8 (a byte from an old Latin-1 file system) has no ANSI form: the ANSI text holds
    // "?", the native path still opens the file.
    const std::string native = dir.file("\xff clip.mp4");
    ASSERT_TRUE(writePatternFile(native, 1000));
    const std::string ansi = mivuno::platform::utf8ToAnsi(native);
    ASSERT_NE(mivuno::platform::ansiToUtf8(ansi), native);
    setMediaFile(state, ansi);
    EXPECT_EQ(get("GET / HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
    setMediaFile(state, ansi, native);
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nRange: bytes=0-3\r\n\r\n"));
    EXPECT_EQ(a.header, partialHeader("video/mp4", 0, 3, 1000, "? clip.mp4", tagOf(native)));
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
        EXPECT_EQ(a.header.substr(0, 7), "HTTP/1.") << name;
        EXPECT_EQ(a.header.substr(9, 3), name.substr(0, 3)) << name;
        if (name.rfind("206", 0) == 0 && a.header.find("HEAD") == std::string::npos) {
            EXPECT_NE(a.header.find("Content-Disposition: attachment; filename=\"clip.mp4\";\r\n"),
                      std::string::npos);
        }
        ++seen;
    }
    EXPECT_GE(seen, 10);
}

// The files are served as they were opened when set: a path swapped afterwards for a link to another file
// serves none of that file (the video, its subtitle, and the subtitle converted for a web player); a file
// written to since is served as it is now.
TEST_F(MediaServerTest, ServesTheFilesOpenedWhenSetWhateverTheirPathsNameLater) {
    const std::string subtitle = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
    ASSERT_TRUE(writeFile(dir.file("secret.txt"), "1\n00:00:01,000 --> 00:00:02,000\nsecret\n"));
    const auto swapForLink = [&](const std::string& name) {
        std::filesystem::remove(dir.file(name));
        std::filesystem::create_symlink(dir.file("secret.txt"), dir.file(name));
    };
    for (const bool webPlayer : {false, true}) {
        const std::string srt = webPlayer ? "web.srt" : "clip.srt";
        ASSERT_TRUE(writePatternFile(dir.file("clip.mp4"), 1000));
        ASSERT_TRUE(writeFile(dir.file(srt), subtitle));
        setMediaFile(state, dir.file("clip.mp4"), {}, dir.file(srt), webPlayer);
        swapForLink("clip.mp4");
        swapForLink(srt);
        Answer video = splitAnswer(get("GET /clip.mp4 HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(video.header.substr(0, 15), "HTTP/1.1 200 OK") << webPlayer;
        EXPECT_TRUE(video.body == patternBytes(0, 1000)) << webPlayer;
        Answer sub = splitAnswer(get("GET /" + srt + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(sub.header.substr(0, 15), "HTTP/1.1 200 OK") << webPlayer;
        EXPECT_NE(sub.body.find("Hello"), std::string::npos) << webPlayer;
        EXPECT_EQ(sub.body.find("secret"), std::string::npos) << webPlayer;
        std::filesystem::remove(dir.file("clip.mp4"));
    }

    // The same open file, grown since it was set: its answers carry its size now.
    ASSERT_TRUE(writePatternFile(dir.file("clip.mp4"), 1000));
    setMediaFile(state, dir.file("clip.mp4"));
    {
        std::ofstream grow(dir.file("clip.mp4"), std::ios::binary | std::ios::app);
        grow << patternBytes(1000, 24);
    }
    Answer grown = splitAnswer(get("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_NE(grown.header.find("Content-Length: 1024\r\n"), std::string::npos) << grown.header;
    EXPECT_TRUE(grown.body == patternBytes(0, 1024));
}

TEST_F(MediaServerTest, StaleEntityTagNeverSplicesTwoFiles) {
    // A client read part of one file, then asks for the rest with that file's tag while another file of the
    // same size is served: it gets the new file whole, never its tail after the old file's head.
    const std::string oldTag = tagOf(dir.file("clip.mp4"));
    ASSERT_TRUE(writeFile(dir.file("other.mp4"), std::string(1000, 'o')));
    const std::string newTag = tagOf(dir.file("other.mp4"));
    EXPECT_NE(newTag, oldTag);
    setMediaFile(state, dir.file("other.mp4"));
    Answer a = splitAnswer(get("GET / HTTP/1.1\r\nIf-Range: " + oldTag + "\r\nRange: bytes=500-\r\n\r\n"));
    EXPECT_EQ(a.header, "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" +
                            tail(newTag) + "\r\n");
    EXPECT_EQ(a.body, std::string(1000, 'o'));
    // With the current tag the range holds.
    a = splitAnswer(get("GET / HTTP/1.1\r\nIf-Range: " + newTag + "\r\nRange: bytes=500-\r\n\r\n"));
    EXPECT_EQ(a.header.substr(0, 30), "HTTP/1.1 206 Partial Content\r\n");
    EXPECT_EQ(a.body, std::string(500, 'o'));
}

TEST_F(MediaServerTest, SubtitleIsServedUnderItsOwnPathOnly) {
    const std::string subtitle = "1\n00:00:01,000 --> 00:00:02,000\nHello\n";
    ASSERT_TRUE(writeFile(dir.file("my clip.srt"), subtitle));
    ASSERT_TRUE(writeFile(dir.file("secret.txt"), "secret"));
    EXPECT_EQ(subtitleAddress(state, "127.0.0.1", port), "");
    // Without a subtitle every path is the video, and its answers name no caption.
    Answer a = splitAnswer(get("GET /my%20clip.srt HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(a.body == patternBytes(0, 1000));
    EXPECT_EQ(a.header.find("CaptionInfo.sec"), std::string::npos);

    setMediaFile(state, dir.file("clip.mp4"), {}, dir.file("my clip.srt"));
    const std::string address = "http://127.0.0.1:" + std::to_string(port) + "/my%20clip.srt";
    EXPECT_EQ(subtitleAddress(state, "127.0.0.1", port), address);
    const std::string srtTag = tagOf(dir.file("my clip.srt"));
    const std::string srtWhole =
        "HTTP/1.1 200 OK\r\nContent-Type: application/x-subrip\r\nContent-Length: 38\r\n" +
        tail(srtTag, "Background") + "\r\n";
    for (const char* path : {"/my%20clip.srt", "/my%20clip%2Esrt", "/my%20clip.srt?x=1"}) {
        a = splitAnswer(get(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(a.header, srtWhole) << path;
        EXPECT_EQ(a.body, subtitle) << path;
    }
    EXPECT_EQ(get("HEAD /my%20clip.srt HTTP/1.1\r\n\r\n"), srtWhole);
    // Every other path is the video, which now names its subtitle.
    const std::string videoWhole = "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: 1000\r\n" +
                                   tail(tagOf(dir.file("clip.mp4"))) + "CaptionInfo.sec: " + address +
                                   "\r\n\r\n";
    for (const char* path : {"/clip.mp4", "/", "/my%20clip.SRT", "/../my%20clip.srt", "/secret.txt",
                             "/my%20clip.srt/", "//my%20clip.srt", "/my%20clip.vtt"}) {
        a = splitAnswer(get(std::string("GET ") + path + " HTTP/1.1\r\n\r\n"));
        EXPECT_EQ(a.header, videoWhole) << path;
        EXPECT_TRUE(a.body == patternBytes(0, 1000)) << path;
    }
    // A subtitle that has gone is not found under its path; the video still is.
    setMediaFile(state, dir.file("clip.mp4"), {}, dir.file("gone.vtt"));
    EXPECT_EQ(get("GET /gone.vtt HTTP/1.1\r\n\r\n"), "HTTP/1.1 404 Not Found\r\n\r\n");
    EXPECT_EQ(splitAnswer(get("GET /gone.srt HTTP/1.1\r\n\r\n")).body.size(), 1000u);
}

// For a web player (any origin allowed) an .srt is answered as WebVTT, ranges counted in the converted text;
// a .vtt goes as it is.
TEST_F(MediaServerTest, WebPlayerGetsTheSubRipAsWebVtt) {
    ASSERT_TRUE(writeFile(dir.file("c.srt"),
                          "\xEF\xBB\xBF"
                          "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"));
    const std::string vtt = "WEBVTT\n\n00:00:01.000 --> 00:00:02.000\nHi\n";
    setMediaFile(state, dir.file("clip.mp4"), {}, dir.file("c.srt"), true);
    Answer a = splitAnswer(get("GET /c.srt HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(a.body, vtt);
    EXPECT_EQ(a.header.rfind("HTTP/1.1 200 OK\r\nContent-Type: text/vtt\r\nContent-Length: " +
                                 std::to_string(vtt.size()) + "\r\n",
                             0),
              0u)
        << a.header;
    EXPECT_NE(a.header.find("Access-Control-Allow-Origin: *\r\n"), std::string::npos);
    EXPECT_EQ(a.header.find(tagOf(dir.file("c.srt"))), std::string::npos)
        << "the converted text has its own tag";
    a = splitAnswer(get("GET /c.srt HTTP/1.1\r\nRange: bytes=3-6\r\n\r\n"));
    EXPECT_EQ(a.header.substr(0, 30), "HTTP/1.1 206 Partial Content\r\n");
    EXPECT_EQ(a.body, "VTT\n");
    a = splitAnswer(get("HEAD /c.srt HTTP/1.1\r\n\r\n"));
    EXPECT_EQ(a.body, "");
    EXPECT_NE(a.header.find("Content-Length: " + std::to_string(vtt.size())), std::string::npos);
    // A renderer that is no web player gets the file as it is.
    setMediaFile(state, dir.file("clip.mp4"), {}, dir.file("c.srt"));
    EXPECT_EQ(splitAnswer(get("GET /c.srt HTTP/1.1\r\n\r\n")).body.substr(0, 4),
              "\xEF\xBB\xBF"
              "1");
    ASSERT_TRUE(writeFile(dir.file("d.vtt"), "WEBVTT\n"));
    setMediaFile(state, dir.file("clip.mp4"), {}, dir.file("d.vtt"), true);
    EXPECT_EQ(splitAnswer(get("GET /d.vtt HTTP/1.1\r\n\r\n")).body, "WEBVTT\n");
}

// What the server sent of the video to a peer: every body byte counted, a HEAD and the subtitle not, and the
// count starts anew with the next video.
TEST_F(MediaServerTest, CountsTheVideoBytesSentToEachPeer) {
    EXPECT_EQ(servedTo(state, "127.0.0.1").bytes, 0u);
    EXPECT_EQ(servedTo(state, "127.0.0.1").fileSize, -1);
    get("HEAD /clip.mp4 HTTP/1.1\r\nHost: x\r\n\r\n");
    EXPECT_EQ(servedTo(state, "127.0.0.1").bytes, 0u);
    EXPECT_EQ(servedTo(state, "127.0.0.1").fileSize, 1000);
    ASSERT_EQ(splitAnswer(get("GET /clip.mp4 HTTP/1.1\r\nHost: x\r\n\r\n")).body.size(), 1000u);
    get("GET /clip.mp4 HTTP/1.1\r\nHost: x\r\nRange: bytes=100-199\r\n\r\n");
    EXPECT_EQ(servedTo(state, "127.0.0.1").bytes, 1100u);
    EXPECT_EQ(servedTo(state, "10.0.0.2").bytes, 0u);

    ASSERT_TRUE(writePatternFile(dir.file("large.mp4"), 3 * kFirstPiece));
    setMediaFile(state, dir.file("large.mp4"));
    EXPECT_EQ(servedTo(state, "127.0.0.1").bytes, 0u);
    ASSERT_EQ(splitAnswer(get("GET /large.mp4 HTTP/1.1\r\nHost: x\r\n\r\n")).body,
              patternBytes(0, 3 * kFirstPiece));
    EXPECT_EQ(servedTo(state, "127.0.0.1").bytes, 3 * kFirstPiece);
    EXPECT_EQ(servedTo(state, "127.0.0.1").fileSize, static_cast<std::int64_t>(3 * kFirstPiece));
}

// The listener binds the port the options name.
TEST(MediaServerPort, ServesOnTheFixedPortGiven) {
    const std::uint16_t free = mivuno::testkit::freeLoopbackPort();
    ASSERT_NE(free, 0);
    RunningServer fixed(MediaServerOptions{.port = free});
    EXPECT_EQ(fixed.port, free);
    EXPECT_TRUE(fixed.stop());
}
