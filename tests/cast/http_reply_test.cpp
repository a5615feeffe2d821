/*
 * Feeds literal HTTP replies to HttpReplyReader and checks the status, the bytes used and the
 * keep-alive answer. A table drives the main test, which gives each reply to two fresh readers,
 * one whole and one byte by byte, so that an outcome cannot depend on where the reads were cut.
 * Replies still incomplete at the end of their bytes are then closed with finish(), which decides
 * whether the close was a valid end. Two smaller tests cover a reply split over two reads and a
 * body that never ends.
 */
#include "cast/http_reply.h"

#include <gtest/gtest.h>

using namespace mivuno::cast;

namespace {

// A row for a bad reply needs just the first three fields. keepAlive is compared for complete rows
// and atClose for incomplete ones, so elsewhere their values have no effect.
struct Case {
    const char* name;
    std::string reply;                            // the reply's own bytes
    ReplyStatus expected;                         // after all of them have been fed
    bool keepAlive = false;                       // when complete
    ReplyStatus atClose = ReplyStatus::complete;  // finish() after an incomplete reply
    std::string extra = "";                       // bytes that follow the reply on the stream (not used)
};

// The header is well formed, so the bad expected for it comes from its size: 2100 pad bytes before
// the status line and the name are counted.
std::string longHeader() {
    return "HTTP/1.1 200 OK\r\nX-Pad: " + std::string(2100, 'p') + "\r\n\r\n";
}

std::vector<Case> cases() {
    // The length must equal the Content-Length in the bodyBeyondBuffer row. With fewer bytes the
    // reply would stay incomplete, with more the used count would fall short of the reply.
    const std::string body5000(5000, 'b');
    // In the chunked row the sizes 5 and 3 cover hello and abc, and the reply runs on through the
    // trailer and its blank line, stopping before NEXT. chunkWithoutLineEnd takes x as its one
    // byte and then meets y where the line end belongs. untilClose gives neither a length nor
    // chunks, so closing completes it, while cutShort has 4 of 10 bytes and closing makes it bad.
    return {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", ReplyStatus::complete, true},
        {"lengthThenStray", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", ReplyStatus::complete, true,
         ReplyStatus::complete, "HTTP/1.1 200"},
        {"connectionClose", "HTTP/1.1 200 OK\r\nCONNECTION: close\r\nCONTENT-LENGTH: 2\r\n\r\nok",
         ReplyStatus::complete, false},
        {"http10", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", ReplyStatus::complete, false},
        {"http10KeepAlive", "HTTP/1.0 200 OK\r\nConnection: Keep-Alive\r\nContent-Length: 0\r\n\r\n",
         ReplyStatus::complete, true},
        {"lfOnly", "HTTP/1.1 500 Internal Server Error\nContent-Length: 3\n\nerr", ReplyStatus::complete,
         true},
        {"bodyBeyondBuffer", "HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n" + body5000,
         ReplyStatus::complete, true},
        {"chunked",
         "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n3;ext=1\r\nabc\r\n0\r\nX-T: "
         "v\r\n\r\n",
         ReplyStatus::complete, true, ReplyStatus::complete, "NEXT"},
        {"noContent", "HTTP/1.1 204 No Content\r\n\r\n", ReplyStatus::complete, true},
        {"interimThenFinal", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx",
         ReplyStatus::complete, true},
        {"untilClose", "HTTP/1.1 200 OK\r\nServer: x\r\n\r\n<?xml?>", ReplyStatus::incomplete, false},
        {"cutShort", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nhalf", ReplyStatus::incomplete, false,
         ReplyStatus::bad},
        {"headerOnlyHalf", "HTTP/1.1 200 OK\r\nContent-Le", ReplyStatus::incomplete, false, ReplyStatus::bad},
        {"notHttp", "SSH-2.0-OpenSSH\r\n\r\n", ReplyStatus::bad},
        {"badCode", "HTTP/1.1 2x0 OK\r\n\r\n", ReplyStatus::bad},
        {"badLength", "HTTP/1.1 200 OK\r\nContent-Length: 1e3\r\n\r\n", ReplyStatus::bad},
        {"twoLengths", "HTTP/1.1 200 OK\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd",
         ReplyStatus::bad},
        {"hugeLength", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999\r\n\r\n", ReplyStatus::bad},
        {"badChunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", ReplyStatus::bad},
        {"chunkWithoutLineEnd", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nxy",
         ReplyStatus::bad},
        {"headerBeyondBuffer", longHeader(), ReplyStatus::bad},
        {"switchingProtocols", "HTTP/1.1 101 Switching Protocols\r\n\r\n", ReplyStatus::bad},
    };
}

}  // namespace

TEST(HttpReply, TableFedWholeAndByteByByte) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string stream = c.reply + c.extra;
        // In one piece.
        HttpReplyReader whole;
        const ReplyStep step = whole.feed(stream);
        EXPECT_EQ(step.status, c.expected);
        // A bad reply has no end to compare, so how many bytes were taken before the refusal is
        // left open.
        if (c.expected != ReplyStatus::bad) {
            // The extra bytes must stay unused: in lengthThenStray the 12 bytes of "HTTP/1.1 200"
            // are in the stream but not in the count.
            EXPECT_EQ(step.used, c.reply.size());
        }
        // One byte at a time: the same outcome and the same end.
        HttpReplyReader bytes;
        std::size_t used = 0;
        ReplyStatus status = ReplyStatus::incomplete;
        // Stops at the first final status, so a reader that ends too early or too late shows up as
        // a wrong sum in used.
        for (std::size_t i = 0; i < stream.size() && status == ReplyStatus::incomplete; ++i) {
            const ReplyStep s = bytes.feed(std::string_view(stream).substr(i, 1));
            used += s.used;
            status = s.status;
        }
        EXPECT_EQ(status, c.expected);
        if (c.expected != ReplyStatus::bad) {
            EXPECT_EQ(used, c.reply.size());
        }
        if (c.expected == ReplyStatus::complete) {
            EXPECT_EQ(whole.keepAlive(), c.keepAlive);
        }
        if (c.expected == ReplyStatus::incomplete) {
            // finish() comes first because it settles the outcome; a reply that needed the close,
            // or was cut by it, leaves no connection to reuse.
            EXPECT_EQ(whole.finish(), c.atClose);
            EXPECT_FALSE(whole.keepAlive());
        }
        // Once ended, a reader takes nothing more.
        if (c.expected != ReplyStatus::incomplete) {
            EXPECT_EQ(whole.feed("more").used, 0u);
        }
    }
}

TEST(HttpReply, ReplyOfExactly2048BytesInTwoReads) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 2007\r\n\r\n";
    // The head is 41 bytes, so the body is 2048 - 41 = 2007 bytes, the number in Content-Length.
    // Changing the head means changing that number too.
    const std::string reply = head + std::string(2048 - head.size(), 'x');
    ASSERT_EQ(reply.size(), 2048u);
    HttpReplyReader reader;
    EXPECT_EQ(reader.feed(std::string_view(reply).substr(0, 1000)).status, ReplyStatus::incomplete);
    const ReplyStep last = reader.feed(std::string_view(reply).substr(1000));
    EXPECT_EQ(last.status, ReplyStatus::complete);
    // The count is for this call alone, not for the whole reply: 2048 - 1000 = 1048.
    EXPECT_EQ(last.used, 1048u);
    EXPECT_EQ(reader.statusCode(), 200);
}

TEST(HttpReply, EndlessBodyIsBounded) {
    HttpReplyReader reader;
    ASSERT_EQ(reader.feed("HTTP/1.1 200 OK\r\n\r\n").status, ReplyStatus::incomplete);
    const std::string piece(64 * 1024, 'z');
    ReplyStatus status = ReplyStatus::incomplete;
    int pieces = 0;
    // The cap of 100 pieces, 6,553,600 bytes, makes a reader without a limit fail the test instead
    // of looping for ever. kReplyLimit has to stay below that.
    while (status == ReplyStatus::incomplete && pieces < 100) {
        status = reader.feed(piece).status;
        ++pieces;
    }
    EXPECT_EQ(status, ReplyStatus::bad);
    // One piece of slack is allowed because the limit may be crossed in the middle of a piece, and
    // the refused piece is counted too.
    EXPECT_LE(pieces * piece.size(), HttpReplyReader::kReplyLimit + piece.size());
}
