// The pure pieces of the remote server: the request reader, query and cookie values, the token comparison,
// the page's language and the rate limit.
#include "remote/access.h"
#include "remote/page_files.h"
#include "remote/rate_limit.h"
#include "remote/remote_request.h"

#include <gtest/gtest.h>

#include <string>

namespace mivuno::remote {
namespace {

// Checks the status alone, one input per row; the parts read out of a complete request have their
// own test below.
TEST(ReadRequest, StatusOfEachKindOfInput) {
    struct Case {
        const char* what;
        std::string bytes;
        RequestStatus status;
    };
    const std::string head = "GET /api/state HTTP/1.1\r\nHost: x\r\n\r\n";
    // The limit rows sit close to the edges. A Content-Length of 65536 is still waited for, while
    // 65537 is refused from the header alone, before a body byte has come. A head longer than
    // kHeadLimit is refused although its end has not arrived. In the last row the request line
    // takes 16 bytes, "X: " 3, the filler kHeadLimit - 24 and the ending 4, so the whole head is
    // kHeadLimit - 1 bytes and passes.
    const Case cases[] = {
        {"empty", "", RequestStatus::incomplete},
        {"head not ended", "GET / HTTP/1.1\r\nHost: x\r\n", RequestStatus::incomplete},
        {"complete", head, RequestStatus::complete},
        {"bare line feeds", "GET / HTTP/1.1\nHost: x\n\n", RequestStatus::complete},
        {"HTTP/1.0", "GET / HTTP/1.0\r\n\r\n", RequestStatus::complete},
        {"unknown version", "GET / HTTP/2.0\r\n\r\n", RequestStatus::bad},
        {"no path", "GET HTTP/1.1\r\n\r\n", RequestStatus::bad},
        {"absolute form", "GET http://a/ HTTP/1.1\r\n\r\n", RequestStatus::bad},
        {"extra token", "GET / x HTTP/1.1\r\n\r\n", RequestStatus::bad},
        {"header without colon", "GET / HTTP/1.1\r\nHost x\r\n\r\n", RequestStatus::bad},
        {"space in a header name", "GET / HTTP/1.1\r\nHo st: x\r\n\r\n", RequestStatus::bad},
        {"control byte in the path", std::string("GET /\x01 HTTP/1.1\r\n\r\n"), RequestStatus::bad},
        {"chunked body", "POST /api/push HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", RequestStatus::bad},
        {"length not a number", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", RequestStatus::bad},
        {"body still coming", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nab", RequestStatus::incomplete},
        {"body complete", "POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\nab", RequestStatus::complete},
        {"largest body announced", "POST / HTTP/1.1\r\nContent-Length: 65536\r\n\r\n",
         RequestStatus::incomplete},
        {"body past the limit", "POST / HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", RequestStatus::tooLarge},
        {"head past the limit", "GET / HTTP/1.1\r\nX: " + std::string(kHeadLimit, 'a'),
         RequestStatus::tooLarge},
        {"head ends inside the limit",
         "GET / HTTP/1.1\r\nX: " + std::string(kHeadLimit - 24, 'a') + "\r\n\r\n", RequestStatus::complete},
    };
    for (const Case& c : cases) EXPECT_EQ(readRequest(c.bytes).status, c.status) << c.what;
}

TEST(ReadRequest, PartsOfAComplete) {
    // Two requests run together: a complete POST with a four-byte body, then the beginning of
    // another. The lower-case header name and the spaces around the 4 are deliberate input for the
    // reader.
    const std::string bytes =
        "POST /api/push?t=abc&x=1 HTTP/1.1\r\ncookie: a=1\r\nContent-Length:  4 \r\n\r\nbodyGET / HTTP/1.1";
    const RequestRead read = readRequest(bytes);
    // The checks below read the parsed parts, which mean something only for a complete request, so
    // the test ends here otherwise.
    ASSERT_EQ(read.status, RequestStatus::complete);
    // used ends right after "body"; the 14 bytes that follow belong to the next request and must
    // not be counted.
    EXPECT_EQ(read.used, bytes.size() - std::string("GET / HTTP/1.1").size());
    EXPECT_EQ(read.request.method, "POST");
    EXPECT_EQ(read.request.path, "/api/push");
    EXPECT_EQ(read.request.query, "t=abc&x=1");
    EXPECT_EQ(read.request.body, "body");
    // Sent as "cookie" and asked for as "Cookie": header names match whatever their case.
    EXPECT_EQ(read.request.header("Cookie").value_or(""), "a=1");
    EXPECT_FALSE(read.request.header("Origin").has_value());
}

TEST(ReadRequest, KeepAlive) {
    struct Case {
        const char* bytes;
        bool keepAlive;
    };
    // HTTP/1.1 keeps the connection unless told to close, HTTP/1.0 closes it unless asked to keep
    // it. The last row also shows that the capitals in "Keep-Alive" do not matter.
    const Case cases[] = {
        {"GET / HTTP/1.1\r\n\r\n", true},
        {"GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false},
        {"GET / HTTP/1.0\r\n\r\n", false},
        {"GET / HTTP/1.0\r\nConnection: Keep-Alive\r\n\r\n", true},
    };
    for (const Case& c : cases) EXPECT_EQ(readRequest(c.bytes).request.keepAlive(), c.keepAlive) << c.bytes;
}

TEST(QueryValue, DecodesAndFindsByExactName) {
    // The three escapes become the three bytes of one UTF-8 character, and the plus becomes a
    // space. The fallback "-" equals no expected value, so a missing name cannot pass for an empty
    // value.
    EXPECT_EQ(queryValue("q=%E6%B9%96+nan&t=1", "q").value_or("-"), "\xE6\xB9\x96 nan");
    // "tt" comes first and ends in the same letter, so a search for "t=" alone would wrongly give
    // 1.
    EXPECT_EQ(queryValue("tt=1&t=2", "t").value_or("-"), "2");
    // A name without an equals sign counts as present with an empty value, unlike the absent names
    // below, which give no value.
    EXPECT_EQ(queryValue("t", "t").value_or("-"), "");
    EXPECT_FALSE(queryValue("a=1", "t").has_value());
    EXPECT_FALSE(queryValue("", "t").has_value());
}

TEST(Access, CookieValueAndTokenComparison) {
    EXPECT_EQ(cookieValue("a=1; mivuno_remote=abc; b=2", "mivuno_remote").value_or("-"), "abc");
    EXPECT_EQ(cookieValue("mivuno_remote=abc", "mivuno_remote").value_or("-"), "abc");
    // The wanted name is only the tail of the cookie's name here, which is no match.
    EXPECT_FALSE(cookieValue("xmivuno_remote=abc", "mivuno_remote").has_value());
    EXPECT_FALSE(cookieValue("", "mivuno_remote").has_value());

    EXPECT_TRUE(tokensEqual("abcd", "abcd"));
    // The pairs differ in the last character, then in length alone, so neither a shared beginning
    // nor a prefix is enough.
    EXPECT_FALSE(tokensEqual("abcd", "abce"));
    EXPECT_FALSE(tokensEqual("abcd", "abc"));
    EXPECT_FALSE(tokensEqual("", "a"));

    EXPECT_EQ(checkToken("", std::string_view(""), std::nullopt),
              TokenCheck::refused);  // no token: none passes
    EXPECT_EQ(checkToken("tok", std::string_view("tok"), std::nullopt), TokenCheck::byQuery);
    // A wrong token in the query does not end the check: the cookie is still tried, and the result
    // names the one that matched.
    EXPECT_EQ(checkToken("tok", std::string_view("bad"), std::string_view("mivuno_remote=tok")),
              TokenCheck::byCookie);
    EXPECT_EQ(checkToken("tok", std::nullopt, std::string_view("mivuno_remote=to")), TokenCheck::refused);

    // A request without an Origin header passes. One that is sent must equal the page's own
    // origin, port included, so :2 fails against :1, as does the literal "null".
    EXPECT_TRUE(originAllowed(std::nullopt, "http://127.0.0.1:1"));
    EXPECT_TRUE(originAllowed(std::string_view("http://127.0.0.1:1"), "http://127.0.0.1:1"));
    EXPECT_FALSE(originAllowed(std::string_view("http://127.0.0.1:2"), "http://127.0.0.1:1"));
    EXPECT_FALSE(originAllowed(std::string_view("null"), "http://127.0.0.1:1"));
}

TEST(PageLanguage, ByAcceptLanguage) {
    struct Case {
        const char* header;  // nullptr: none sent
        const char* language;
    };
    // Chinese when no header is sent; otherwise whichever of zh and en is preferred, even behind a
    // language the page lacks ("de,zh;q=0.3" gives zh), and English when neither is named. Regions
    // and case are ignored. Each row lists its languages by falling q, so list order and weight
    // agree.
    const Case cases[] = {
        {nullptr, "zh"},
        {"zh-CN,zh;q=0.9", "zh"},
        {"en-US,en;q=0.9", "en"},
        {"en-US,en;q=0.9,zh-CN;q=0.8", "en"},
        {"zh-TW;q=0.5,en;q=0.4", "zh"},
        {"fr-FR,de;q=0.8", "en"},
        {"de,zh;q=0.3", "zh"},
        {"EN", "en"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pageLanguage(c.header ? c.header : "", c.header != nullptr), c.language)
            << (c.header ? c.header : "(none)");
    EXPECT_NE(pageHtml("en").find("<html lang=\"en\">"), std::string::npos);
    EXPECT_NE(pageHtml("zh").find("<html lang=\"zh\">"), std::string::npos);
}

TEST(PageFiles, EveryFileIsServedAndLoadsNothingFromOutside) {
    for (const char* path : {"/", "/remote.js", "/remote.css"}) {
        const PageFile* file = pageFile(path);
        // Must stop the test on null, because the lines below read through the pointer.
        ASSERT_NE(file, nullptr) << path;
        EXPECT_FALSE(file->bytes.empty()) << path;
        EXPECT_EQ(std::string(file->bytes).find("//cdn"), std::string::npos) << path;
        EXPECT_EQ(std::string(file->bytes).find("https:"), std::string::npos) << path;
        EXPECT_EQ(std::string(file->bytes).find("http:"), std::string::npos) << path;
    }
    // The page is known by "/" alone; a path that names no file gives null.
    EXPECT_EQ(pageFile("/index.html"), nullptr);
}

TEST(RateLimit, BurstThenSteadyRatePerPeer) {
    // Twenty requests at once, twenty a second after that, and two peers remembered. The times are
    // passed in, so the test never sleeps and its results do not depend on the machine's speed.
    RateLimit limit(20, 20, 2);
    const RateLimit::Clock::time_point t0{};
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(limit.take("a", t0)) << i;
    EXPECT_FALSE(limit.take("a", t0));
    EXPECT_TRUE(limit.take("b", t0));  // another peer has its own bucket
    // 50 ms give one request back, a whole second all twenty, never more.
    EXPECT_TRUE(limit.take("a", t0 + std::chrono::milliseconds(50)));
    // 50 ms at twenty a second is exactly one request, and the line above took it.
    EXPECT_FALSE(limit.take("a", t0 + std::chrono::milliseconds(50)));
    // Ten seconds would earn 200 requests, but the bucket holds 20, so the twenty-first below is
    // refused.
    const auto later = t0 + std::chrono::seconds(10);
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(limit.take("a", later)) << i;
    EXPECT_FALSE(limit.take("a", later));
    // A third peer makes the limit forget the one seen longest ago ("b"), which starts full again.
    EXPECT_TRUE(limit.take("c", later));
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(limit.take("b", later)) << i;
}

}  // namespace
}  // namespace mivuno::remote
