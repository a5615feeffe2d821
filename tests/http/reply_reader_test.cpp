/*
 * Checks that ReplyReader finds the end of an HTTP reply, and what it keeps of it, however the
 * bytes are cut up on arrival. A table gives each reply with its expected results; read() feeds it
 * to a fresh reader and collects what the reader reports, and expectCase() compares that with the
 * row. The table runs once in one piece and again in every split, so a new row is covered by both.
 * Two further tests look at the reader after its end and at a body that never ends.
 */
#include "http/reply_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mivuno::http {
namespace {

struct Case {
    const char* name;
    std::string reply;                            // the reply's own bytes
    // Taken before finish() is called, so incomplete here means that only the close of the
    // connection can settle the reply.
    ReplyStatus expected;                         // after all of them have been fed
    bool keepAlive = false;                       // when complete
    // Used only when expected is incomplete. A body without a length is whole at the close, while
    // one that stops short of its Content-Length or in the middle of a chunk turns bad.
    ReplyStatus atClose = ReplyStatus::complete;  // finish() after an incomplete reply
    int statusCode = 200;                         // once the header has been read (0: never read)
    std::string body = "";   // the kept body at the end (after finish() for an incomplete reply)
    std::string extra = "";  // bytes that follow the reply on the stream (not used)
    ReplyLimits limits = {};
    bool bodyCut = false;
    bool tooLarge = false;
};

const ReplyLimits kSmall{64, 4, 100};  // header 64 bytes, 4 body bytes kept, 100 bytes in all

// The limit rows are counted to the byte. With 40 filler bytes the header is 17 + 3 + 40 + 4 = 64
// bytes and passes; with 41 it is 65 and is bad. In pastTheTotalLimit 19 header bytes and 90 body
// bytes make 109, over the 100 allowed. A body over its own limit is merely cut: the reader still
// follows it to its end, so the reply is complete and the connection can be kept.
// longChunkExtension runs with the default limits, so a chunk size line has a bound of its own,
// well below the total.
std::vector<Case> cases() {
    return {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", ReplyStatus::complete, true,
         ReplyStatus::complete, 200, "hello"},
        {"lengthThenNextReply", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", ReplyStatus::complete, true,
         ReplyStatus::complete, 200, "ok", "HTTP/1.1 200"},
        {"namesInAnyCaseNoBlank", "HTTP/1.1 200 OK\r\nCONTENT-LENGTH:3\r\nconnection: CLOSE\r\n\r\nabc",
         ReplyStatus::complete, false, ReplyStatus::complete, 200, "abc"},
        {"bareLf", "HTTP/1.1 500 Internal Server Error\nContent-Length: 3\n\nerr", ReplyStatus::complete,
         true, ReplyStatus::complete, 500, "err"},
        {"bareLfAndCrlfMixed", "HTTP/1.1 200 OK\r\nContent-Length: 2\n\r\nab", ReplyStatus::complete, true,
         ReplyStatus::complete, 200, "ab"},
        {"strayLineEndsFirst", "\r\n\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", ReplyStatus::complete,
         true, ReplyStatus::complete, 200, "x"},
        {"http10", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ReplyStatus::complete, false},
        {"http10KeepAlive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n",
         ReplyStatus::complete, true},
        {"http11KeepAliveAndClose",
         "HTTP/1.1 200 OK\r\nConnection: keep-alive, close\r\nContent-Length: 0\r\n\r\n",
         ReplyStatus::complete, false},
        {"chunkedWithExtensionsAndTrailers",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;ext=1;q=\"a b\"\r\nabc\r\n"
         "0\r\nX-Trailer: v\r\nX-Other: w\r\n\r\n",
         ReplyStatus::complete, true, ReplyStatus::complete, 200, "helloabc", "NEXT"},
        {"chunkedBareLfAndHexCase",
         "HTTP/1.1 200 OK\nTransfer-Encoding: gzip, Chunked\n\nA\nabcdefghij\n0\n\n", ReplyStatus::complete,
         true, ReplyStatus::complete, 200, "abcdefghij"},
        {"chunkedAndLengthBoth",
         "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nab\r\n0\r\n\r\n",
         ReplyStatus::complete, false, ReplyStatus::complete, 200, "ab"},
        {"chunkedCutShort", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhel",
         ReplyStatus::incomplete, false, ReplyStatus::bad, 200, "hel"},
        {"noContent", "HTTP/1.1 204 No Content\r\nContent-Length: 7\r\n\r\n", ReplyStatus::complete, true,
         ReplyStatus::complete, 204},
        {"interimThenFinal",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 404 Not Found\r\nContent-Length: 1\r\n\r\nx",
         ReplyStatus::complete, true, ReplyStatus::complete, 404, "x"},
        {"untilClose", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<?xml?>", ReplyStatus::incomplete, false,
         ReplyStatus::complete, 200, "<?xml?>"},
        {"otherCodingUntilClose", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\nzz",
         ReplyStatus::incomplete, false, ReplyStatus::complete, 200, "zz"},
        {"cutShort", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", ReplyStatus::incomplete, false,
         ReplyStatus::bad, 200, "half"},
        {"closedInTheHeader", "HTTP/1.1 200 OK\r\nContent-Le", ReplyStatus::incomplete, false,
         ReplyStatus::bad, 0},
        {"notHttp", "SSH-2.0-OpenSSH\r\n\r\n", ReplyStatus::bad, false, ReplyStatus::complete, 0},
        {"badCode", "HTTP/1.1 2x0 OK\r\n\r\n", ReplyStatus::bad, false, ReplyStatus::complete, 0},
        {"badLength", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", ReplyStatus::bad, false,
         ReplyStatus::complete, 0},
        {"negativeLength", "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", ReplyStatus::bad, false,
         ReplyStatus::complete, 0},
        {"twoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         ReplyStatus::bad, false, ReplyStatus::complete, 0},
        {"lengthOf19Digits", "HTTP/1.1 200 OK\r\nContent-Length: 1234567890123456789\r\n\r\n",
         ReplyStatus::bad, false, ReplyStatus::complete, 0},
        {"badChunkSize", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", ReplyStatus::bad},
        {"chunkWithoutLineEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy",
         ReplyStatus::bad, false, ReplyStatus::complete, 200, "x"},
        {"switchingProtocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", ReplyStatus::bad, false,
         ReplyStatus::complete, 0},
        // Limits (kSmall: 64 header bytes, 4 body bytes kept, 100 bytes in all).
        {"bodyKeptUpToItsLimit", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789",
         ReplyStatus::complete, true, ReplyStatus::complete, 200, "0123", "", kSmall, true},
        {"chunkedBodyKeptUpToItsLimit",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n3\r\ndef\r\n0\r\n\r\n",
         ReplyStatus::complete, true, ReplyStatus::complete, 200, "abcd", "", kSmall, true},
        {"headerAtItsLimit", "HTTP/1.1 200 OK\r\nX: " + std::string(40, 'h') + "\r\n\r\n",
         ReplyStatus::incomplete, false, ReplyStatus::complete, 200, "", "", kSmall},
        {"headerPastItsLimit", "HTTP/1.1 200 OK\r\nX: " + std::string(41, 'h') + "\r\n\r\n", ReplyStatus::bad,
         false, ReplyStatus::complete, 0, "", "", kSmall},
        {"pastTheTotalLimit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(90, 'z'), ReplyStatus::bad, false,
         ReplyStatus::complete, 200, "zzzz", "", kSmall, true, true},
        {"longChunkExtension",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1;" + std::string(1030, 'e') + "\r\n",
         ReplyStatus::bad},
    };
}

struct Result {
    ReplyStatus status = ReplyStatus::incomplete;
    std::size_t used = 0;
    bool keepAlive = false;
    int statusCode = 0;
    std::string body;
    bool bodyCut = false;
    bool tooLarge = false;
};

// Feeds the pieces in order until the reader has ended; finish() when it is still incomplete at the end.
Result read(const Case& c, const std::vector<std::string_view>& pieces, ReplyStatus* beforeClose = nullptr) {
    ReplyReader reader(c.limits);
    Result r;
    for (std::string_view piece : pieces) {
        // The pieces after the end are not fed, so used stops growing where the reader says the
        // reply ends.
        if (r.status != ReplyStatus::incomplete) break;
        const ReplyStep step = reader.feed(piece);
        EXPECT_LE(step.used, piece.size());
        r.used += step.used;
        r.status = step.status;
    }
    // Saved before finish() can replace it; otherwise a reply that ended by itself would look the
    // same as one ended by the close.
    if (beforeClose) *beforeClose = r.status;
    // Stands for the peer closing the connection. The getters are read after it, so they show the
    // final state.
    if (r.status == ReplyStatus::incomplete) r.status = reader.finish();
    r.keepAlive = reader.keepAlive();
    r.statusCode = reader.statusCode();
    r.body = reader.body();
    r.bodyCut = reader.bodyCut();
    r.tooLarge = reader.tooLarge();
    return r;
}

void expectCase(const Case& c, const Result& r, ReplyStatus beforeClose) {
    EXPECT_EQ(beforeClose, c.expected);
    // A reply that ended by itself keeps its status, since read() does not call finish() for it.
    // For cutShort the expected status goes from incomplete to bad, for untilClose from incomplete
    // to complete.
    EXPECT_EQ(r.status, c.expected == ReplyStatus::incomplete ? c.atClose : c.expected);
    if (c.expected == ReplyStatus::complete) {
        // Compared with the reply alone, not the whole stream: in lengthThenNextReply the 12 bytes
        // of the next reply must be left unused. As the sum runs over all pieces, a byte lost or
        // counted twice at a cut shows up here too.
        EXPECT_EQ(r.used, c.reply.size());
    }
    // A reply that needed the close to end leaves no connection to keep, so keepAlive must be
    // false then, and for a bad reply as well.
    EXPECT_EQ(r.keepAlive, c.expected == ReplyStatus::complete && c.keepAlive);
    EXPECT_EQ(r.statusCode, c.statusCode);
    EXPECT_EQ(r.body, c.body);
    EXPECT_EQ(r.bodyCut, c.bodyCut);
    EXPECT_EQ(r.tooLarge, c.tooLarge);
}

TEST(ReplyReader, TableInOnePiece) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string stream = c.reply + c.extra;
        ReplyStatus beforeClose;
        const Result r = read(c, {stream}, &beforeClose);
        expectCase(c, r, beforeClose);
    }
}

// The same bytes cut at every place into two pieces, and cut into single bytes, give the same result.
TEST(ReplyReader, TableInEverySplit) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string stream = c.reply + c.extra;
        const std::string_view all(stream);
        // Both ends are included, so one piece is empty at the first and the last cut. An empty
        // piece must change nothing and must not be taken for a close. The 43 bytes of cutShort
        // give 44 cuts, and the byte by byte run follows.
        for (std::size_t cut = 0; cut <= stream.size(); ++cut) {
            SCOPED_TRACE(cut);
            ReplyStatus beforeClose;
            const Result r = read(c, {all.substr(0, cut), all.substr(cut)}, &beforeClose);
            expectCase(c, r, beforeClose);
        }
        std::vector<std::string_view> bytes;
        // The views point into stream, which therefore has to outlive the read() call below.
        for (std::size_t i = 0; i < stream.size(); ++i) bytes.push_back(all.substr(i, 1));
        ReplyStatus beforeClose;
        const Result r = read(c, bytes, &beforeClose);
        expectCase(c, r, beforeClose);
    }
}

TEST(ReplyReader, HeaderAndStateAfterTheEnd) {
    ReplyReader reader;
    const std::string reply =
        "HTTP/1.1 500 Internal Server Error\r\nContent-Type: text/xml\r\ncontent-length: 4\r\n\r\n<f/>";
    EXPECT_FALSE(reader.header("Content-Type"));  // nothing before the header is whole
    ASSERT_EQ(reader.feed(reply).status, ReplyStatus::complete);
    EXPECT_TRUE(reader.headerRead());
    EXPECT_EQ(reader.header("CONTENT-TYPE"), "text/xml");
    EXPECT_EQ(reader.header("Content-Length"), "4");
    EXPECT_FALSE(reader.header("Server"));
    // The head runs through the empty line that ends it; only the 4 body bytes are left off.
    EXPECT_EQ(reader.head(), reply.substr(0, reply.size() - 4));
    // Once ended, a reader takes nothing more, and a close changes nothing.
    EXPECT_EQ(reader.feed("more").used, 0u);
    EXPECT_EQ(reader.finish(), ReplyStatus::complete);
    EXPECT_EQ(reader.takeBody(), "<f/>");
}

TEST(ReplyReader, EndlessBodyEndsAtTheTotalLimit) {
    ReplyReader reader;
    // With neither a length nor chunks the body lasts until the close, so nothing but a limit can
    // end it here.
    ASSERT_EQ(reader.feed("HTTP/1.1 200 OK\r\n\r\n").status, ReplyStatus::incomplete);
    const std::string piece(64 * 1024, 'z');
    ReplyStatus status = ReplyStatus::incomplete;
    std::size_t fed = 0;
    // The bound of 100 pieces makes a reader that has lost its limit fail the test instead of
    // looping for ever.
    for (int i = 0; i < 100 && status == ReplyStatus::incomplete; ++i) {
        status = reader.feed(piece).status;
        fed += piece.size();
    }
    EXPECT_EQ(status, ReplyStatus::bad);
    EXPECT_TRUE(reader.tooLarge());
    // Sixteen pieces alone are exactly 1 MiB; the 19 header bytes count as well and carry the
    // total past it. After fifteen pieces the reply was still incomplete.
    EXPECT_EQ(fed, 16u * 64 * 1024);  // the first piece past 1 MiB in all
    // The kept body stops at 64 KiB while the reader goes on counting, so a long reply does not
    // grow the memory held for it.
    EXPECT_EQ(reader.body().size(), 64u * 1024);
}

}  // namespace
}  // namespace mivuno::http
