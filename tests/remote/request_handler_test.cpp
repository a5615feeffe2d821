// The remote server's answers to whole requests, without sockets: who is let in (token in the query, then
// the cookie; the origin of a write; the rate limit), the routes, the JSON of each answer, and the media
// folder's bounds on what is pushed.
#include "remote/request_handler.h"

#include "fake_backend.h"

#include "child_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <string>

namespace mivuno::remote {
namespace {

using nlohmann::json;
using testing::FakeBackend;

// The fixture and RequestHandlerNoFolder build their handlers with this token, and cookieLine
// sends it unless told otherwise.
constexpr const char* kToken = "00112233445566778899aabbccddeeff";
// The second value is the page's own origin, port included: a write whose Origin header names port
// 9999 on the same host gets 403.
const Peer kPeer{"127.0.0.1", "http://127.0.0.1:8080"};

// Returns one whole header line with its line end, but not the empty line that closes a head.
// Callers put it between the request line and a final "\r\n".
std::string cookieLine(std::string_view token = kToken) {
    return "Cookie: mivuno_remote=" + std::string(token) + "\r\n";
}

// headers must be empty or whole lines that each end in "\r\n", because Content-Length is written
// straight after them. The length counts bytes, not characters: {"device":"tv-1","channel":2}
// gives 29.
std::string post(std::string_view path, std::string_view body, std::string_view headers) {
    return "POST " + std::string(path) + " HTTP/1.1\r\n" + std::string(headers) +
           "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Names are compared exactly, case included, and the first match counts. An absent header gives
// nullopt, which WhoIsLetIn needs to tell "no cookie set" from "an empty one".
std::optional<std::string> headerOf(const Answer& answer, std::string_view name) {
    for (const auto& [key, value] : answer.headers)
        if (key == name) return value;
    return std::nullopt;
}

// GoogleTest builds a new object of this class for each test, so the folders, the calls recorded
// by the backend and the rate limit's count start afresh every time.
class RequestHandlerTest : public ::testing::Test {
  protected:
    RequestHandlerTest() : folder_("mivuno-remote-media") {
        std::filesystem::create_directories(folder_.file("sub"));
        // The stream is a temporary, so the file is written and closed by the end of the
        // statement, before the handler is built.
        std::ofstream(folder_.file("clip.mp4")) << "video";
        std::ofstream(folder_.file("sub/show.mkv")) << "video";
        std::ofstream(outside_.file("secret.txt")) << "secret";
        // The link's name lies inside the media folder while its target lies outside. A bounds
        // check on the name alone would let out.mp4 through; the path has to be resolved first.
        std::filesystem::create_symlink(outside_.file("secret.txt"), folder_.file("out.mp4"));
        // With these limits a peer gets 20 requests at one instant and the 21st is refused.
        // RateLimitComesBeforeTheToken counts on that, so a change here needs a change to its
        // loop.
        handler_ = std::make_unique<RequestHandler>(backend_, HandlerOptions{kToken, folder_.path(), 20, 20});
    }

    // Parses the bytes, moves the clock, then handles the request at the new time. The check is an
    // EXPECT because GoogleTest's ASSERT macros only work in functions that return void, so a
    // request that does not parse is reported and still handled.
    Answer answer(const std::string& bytes, const Peer& peer = kPeer) {
        const RequestRead read = readRequest(bytes);
        EXPECT_EQ(read.status, RequestStatus::complete) << bytes;
        // PushAndControlBodies sends 24 requests, more than one instant allows. Without this step
        // its last ones would get 429 instead of the status under test.
        now_ += step_;
        return handler_->handle(read.request, peer, now_);
    }
    // The target goes into the request line unchanged, so a query must already be percent-encoded,
    // as those in ChannelSearch are.
    Answer get(const std::string& target) {
        return answer("GET " + target + " HTTP/1.1\r\n" + cookieLine() + "\r\n");
    }
    json getJson(const std::string& target) {
        const Answer a = get(target);
        EXPECT_EQ(a.status, 200) << target;
        EXPECT_EQ(a.contentType, "application/json; charset=utf-8") << target;
        // With exceptions switched off, a body that is not JSON becomes a discarded value, which
        // equals no expected document, so the comparison fails in the test instead of parse
        // throwing.
        return json::parse(a.body, nullptr, false);
    }

    // The handler works on this very object: a state or file list set after the constructor has
    // run shows up in the next answer.
    FakeBackend backend_;
    mivuno::testkit::TempDir folder_;
    mivuno::testkit::TempDir outside_{"mivuno-remote-outside"};
    // A pointer, because the handler is built in the constructor's body, after the folder has been
    // filled. Being declared after the backend and the folders, it is destroyed before them.
    std::unique_ptr<RequestHandler> handler_;
    // Time is passed to handle by the tests and not read from a real clock, so a slow machine
    // cannot change what the rate limit does.
    RateLimit::Clock::time_point now_{};
    // How far the clock moves before each request: one request per 50 ms stays within 20 a second.
    std::chrono::milliseconds step_{50};
};

// The token is checked before the route: /etc/passwd is 404 with the token but 403 without it. All
// cases run against one handler and one backend, so the calls checked at the end are the sum of
// the whole table.
TEST_F(RequestHandlerTest, WhoIsLetIn) {
    struct Case {
        const char* what;
        std::string request;
        int status;
        bool setsCookie;
    };
    const std::string token = kToken;
    // As long as the real token and different only in its last character, so a comparison of
    // lengths or of a leading part would wrongly accept it. The case "token cut short" covers a
    // different length.
    const std::string wrong = "00112233445566778899aabbccddeefe";
    PlaybackState playing;
    playing.device = "tv-1";
    backend_.setState(playing);
    // A wrong token in the query does not spoil a right cookie: the request falls back to the
    // cookie and gets 200. For writes a missing Origin is accepted, but one that is present must
    // be the peer's own, so "null" is refused.
    const Case cases[] = {
        {"no token", "GET /api/state HTTP/1.1\r\n\r\n", 403, false},
        {"no token for the page", "GET / HTTP/1.1\r\n\r\n", 403, false},
        {"token in the query", "GET /?t=" + token + " HTTP/1.1\r\n\r\n", 200, true},
        {"token in the query of an API call", "GET /api/devices?t=" + token + " HTTP/1.1\r\n\r\n", 200, true},
        {"cookie", "GET /api/state HTTP/1.1\r\n" + cookieLine() + "\r\n", 200, false},
        {"cookie among others",
         "GET /api/state HTTP/1.1\r\nCookie: a=b; mivuno_remote=" + token + "; c=d\r\n\r\n", 200, false},
        {"wrong token in the query", "GET /?t=" + wrong + " HTTP/1.1\r\n\r\n", 403, false},
        {"token cut short", "GET /?t=" + token.substr(1) + " HTTP/1.1\r\n\r\n", 403, false},
        {"wrong cookie", "GET /api/state HTTP/1.1\r\n" + cookieLine(wrong) + "\r\n", 403, false},
        {"token under another cookie's name", "GET / HTTP/1.1\r\nCookie: other=" + token + "\r\n\r\n", 403,
         false},
        {"wrong query, right cookie", "GET /?t=" + wrong + " HTTP/1.1\r\n" + cookieLine() + "\r\n", 200,
         false},
        {"write from the page's own origin",
         post("/api/control", R"({"device":"tv-1","command":"pause"})",
              cookieLine() + "Origin: http://127.0.0.1:8080\r\n"),
         200, false},
        {"write without an origin",
         post("/api/control", R"({"device":"tv-1","command":"pause"})", cookieLine()), 200, false},
        {"write from another origin",
         post("/api/control", R"({"device":"tv-1","command":"pause"})",
              cookieLine() + "Origin: http://127.0.0.1:9999\r\n"),
         403, false},
        {"write from an opaque origin",
         post("/api/push", R"({"device":"tv-1","channel":2})", cookieLine() + "Origin: null\r\n"), 403,
         false},
        {"write without the token",
         post("/api/push", R"({"device":"tv-1","channel":2})", "Origin: http://127.0.0.1:8080\r\n"), 403,
         false},
        {"unknown path", "GET /etc/passwd HTTP/1.1\r\n" + cookieLine() + "\r\n", 404, false},
        {"unknown path without the token", "GET /etc/passwd HTTP/1.1\r\n\r\n", 403, false},
        {"read route posted to", post("/api/state", "", cookieLine()), 405, false},
        {"write route read", "GET /api/push HTTP/1.1\r\n" + cookieLine() + "\r\n", 405, false},
    };
    for (const Case& c : cases) {
        const Answer a = answer(c.request);
        EXPECT_EQ(a.status, c.status) << c.what;
        // The cookie is set only when the query's token let the request in. A request that already
        // came with the cookie is not given it again.
        const std::optional<std::string> cookie = headerOf(a, "Set-Cookie");
        EXPECT_EQ(cookie.has_value(), c.setsCookie) << c.what;
        if (cookie) {
            // Path=/ makes the browser send the cookie to the /api routes as well as the page.
            // HttpOnly hides it from scripts, and SameSite=Strict keeps it off requests started by
            // other sites.
            EXPECT_EQ(*cookie, "mivuno_remote=" + token + "; HttpOnly; SameSite=Strict; Path=/") << c.what;
        }
        // A refusal carries neither text nor type, so it looks the same for a real route and an
        // unknown one.
        if (c.status == 403) {
            EXPECT_TRUE(a.body.empty()) << c.what;
            EXPECT_TRUE(a.contentType.empty()) << c.what;
        }
    }
    // Only the writes with the token from an allowed origin reached the backend.
    EXPECT_EQ(backend_.controls(), (std::vector<Control::Kind>{Control::Kind::pause, Control::Kind::pause}));
    // Both pushes in the table are refused, one for its opaque origin and one for the missing
    // token, so nothing may be recorded here.
    EXPECT_TRUE(backend_.pushes().empty());
}

TEST_F(RequestHandlerTest, RateLimitComesBeforeTheToken) {
    // All requests now fall on the same instant, so no allowance comes back between them and the
    // count is exact.
    step_ = std::chrono::milliseconds(0);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(get("/api/state").status, 200) << i;
    const Answer limited = get("/api/state");
    EXPECT_EQ(limited.status, 429);
    EXPECT_EQ(headerOf(limited, "Retry-After").value_or(""), "1");
    // A guesser without the token is held back the same way; another peer is not.
    EXPECT_EQ(answer("GET /?t=guess HTTP/1.1\r\n\r\n").status, 429);
    // Only the address differs from kPeer, the origin being the same, which shows that requests
    // are counted by address.
    EXPECT_EQ(
        answer("GET /api/state HTTP/1.1\r\n" + cookieLine() + "\r\n", {"127.0.0.2", kPeer.ownOrigin}).status,
        200);
    // Waits as long as Retry-After asked for, after which the first peer is served again.
    now_ += std::chrono::seconds(1);
    EXPECT_EQ(get("/api/state").status, 200);
}

// The region in Accept-Language does not matter here: en-GB gives the "en" page and zh-CN the "zh"
// one.
TEST_F(RequestHandlerTest, PageInTheBrowsersLanguageWithItsPolicy) {
    const Answer en = answer("GET / HTTP/1.1\r\n" + cookieLine() + "Accept-Language: en-GB,en;q=0.9\r\n\r\n");
    EXPECT_EQ(en.status, 200);
    EXPECT_EQ(en.contentType, "text/html; charset=utf-8");
    EXPECT_NE(en.body.find("<html lang=\"en\">"), std::string::npos);
    const std::string policy = headerOf(en, "Content-Security-Policy").value_or("");
    EXPECT_NE(policy.find("default-src 'none'"), std::string::npos);
    // default-src 'none' blocks whatever no other directive allows. Without connect-src 'self' the
    // browser would stop the page's scripts from calling the /api routes.
    EXPECT_NE(policy.find("connect-src 'self'"), std::string::npos);
    const Answer zh = answer("GET / HTTP/1.1\r\n" + cookieLine() + "Accept-Language: zh-CN\r\n\r\n");
    EXPECT_NE(zh.body.find("<html lang=\"zh\">"), std::string::npos);
    EXPECT_EQ(get("/remote.js").contentType, "text/javascript; charset=utf-8");
    EXPECT_EQ(get("/remote.css").contentType, "text/css; charset=utf-8");
}

TEST_F(RequestHandlerTest, JsonOfDevicesFilesAndState) {
    // Both sides are parsed before they are compared, so white space and the order of keys do not
    // count, but the order of the devices does.
    EXPECT_EQ(getJson("/api/devices"), json::parse(R"({"devices":[
        {"id":"tv-1","name":"客厅电视","kind":"upnp"},{"id":"tv-2","name":"Bedroom Cast","kind":"cast"}]})"));
    EXPECT_EQ(getJson("/api/files"),
              json::parse(R"({"files":[{"name":"clip.mp4"},{"name":"sub/show.mkv"}]})"));
    // What the backend lists is answered only where it lies inside the folder.
    backend_.setMediaFiles(
        {"clip.mp4", "out.mp4", "../secret.txt", "/etc/passwd", "gone.mp4", "sub/show.mkv"});
    // Six names go in and two come out: out.mp4 resolves to a file outside, two paths lead out of
    // the folder, and gone.mp4 does not exist. The rest keep the backend's order.
    EXPECT_EQ(getJson("/api/files"),
              json::parse(R"({"files":[{"name":"clip.mp4"},{"name":"sub/show.mkv"}]})"));
    // Before any state is set, each key is still present: positions, duration and volume as -1,
    // the channel as 0 and texts empty. A reader of the JSON need not test for missing keys.
    EXPECT_EQ(getJson("/api/state"), json::parse(R"({"device":"","deviceName":"","state":"","title":"",
        "channel":0,"positionMs":-1,"durationMs":-1,"volume":-1,"muted":false,"way":"none","source":"",
        "confirmed":false})"));
    // durationMs is left unset on purpose of the check below, which expects -1 beside a known
    // position of 61000.
    PlaybackState playing;
    playing.device = "tv-2";
    playing.deviceName = "Bedroom Cast";
    playing.state = "playing";
    playing.title = "湖南卫视";
    playing.channel = 2;
    playing.positionMs = 61'000;
    playing.volume = 35;
    playing.muted = true;
    playing.way = Way::transcode;
    playing.source = "源2";
    playing.confirmed = true;
    backend_.setState(playing);
    EXPECT_EQ(getJson("/api/state"), json::parse(R"({"device":"tv-2","deviceName":"Bedroom Cast",
        "state":"playing","title":"湖南卫视","channel":2,"positionMs":61000,"durationMs":-1,"volume":35,
        "muted":true,"way":"transcode","source":"源2","confirmed":true})"));
    // handle returns for this route too; the flag marks the answer as a stream of events.
    EXPECT_TRUE(get("/api/events").eventStream);
    EXPECT_EQ(get("/api/events").contentType, "text/event-stream; charset=utf-8");
}

TEST_F(RequestHandlerTest, ChannelSearch) {
    struct Case {
        const char* query;
        std::vector<int> numbers;
        std::size_t matched;
    };
    // matched counts the hits before offset and limit cut the list: "ws" finds 2, 3, 4 and 5,
    // offset=1 skips 2, limit=2 keeps 3 and 4, and matched stays 4. In the same way limit=0
    // returns no channels but still reports 6.
    const Case cases[] = {
        {"", {1, 2, 3, 4, 5, 6}, 6},
        {"?q=hnws", {2}, 1},
        {"?q=HNWS", {2}, 1},
        {"?q=ws", {2, 3, 4, 5}, 4},
        {"?q=%E5%8D%AB%E8%A7%86", {2, 3, 4, 5}, 4},  // 卫视
        {"?q=cctv", {1}, 1},
        {"?q=fhzw", {6}, 1},
        {"?q=3", {3}, 1},  // a channel number
        {"?q=nothing", {}, 0},
        {"?group=%E5%8D%AB%E8%A7%86", {2, 3, 4, 5}, 4},
        {"?q=bj&group=%E5%8D%AB%E8%A7%86", {4}, 1},
        {"?group=%E6%B8%AF%E6%BE%B3", {6}, 1},  // 港澳
        {"?q=ws&offset=1&limit=2", {3, 4}, 4},
        {"?limit=0", {}, 6},
        {"?offset=x&limit=y", {1, 2, 3, 4, 5, 6}, 6},  // unreadable numbers are the defaults
    };
    for (const Case& c : cases) {
        const json answer = getJson(std::string("/api/channels") + c.query);
        std::vector<int> numbers;
        for (const json& channel : answer["channels"]) numbers.push_back(channel["number"].get<int>());
        EXPECT_EQ(numbers, c.numbers) << c.query;
        EXPECT_EQ(answer["matched"], c.matched) << c.query;
        // The groups are those of the whole list, whatever the filter: even "?q=nothing" returns
        // all three.
        EXPECT_EQ(answer["groups"], json::parse(R"(["央视","卫视","港澳"])")) << c.query;
    }
    const json one = getJson("/api/channels?q=hnws");
    // The whole object is compared, so a key added to a channel's JSON fails here. sources is a
    // number, not a list.
    EXPECT_EQ(one["channels"][0],
              json::parse(R"({"number":2,"name":"湖南卫视","group":"卫视","sources":1,"verdict":"ok"})"));
    const json all = getJson("/api/channels");
    std::vector<std::string> verdicts;
    for (const json& channel : all["channels"]) verdicts.push_back(channel["verdict"]);
    EXPECT_EQ(verdicts, (std::vector<std::string>{"ok", "ok", "dead", "skipped", "unchecked", "ok"}));
    // Index 2 is channel 3, as the unfiltered list runs from 1 to 6.
    EXPECT_EQ(all["channels"][2]["sources"], 3);
}

TEST_F(RequestHandlerTest, PushAndControlBodies) {
    struct Case {
        const char* what;
        const char* path;
        const char* body;
        int status;
    };
    // A malformed or contradictory body is 400, a path that leaves the folder 403, and a path
    // inside it that is no playable file 404. The link's target does exist and is still refused,
    // so being there is not enough.
    const Case cases[] = {
        {"a channel", "/api/push", R"({"device":"tv-1","channel":2})", 200},
        {"a file", "/api/push", R"({"device":"tv-1","file":"sub/show.mkv"})", 200},
        {"a file through a link out of the folder", "/api/push", R"({"device":"tv-1","file":"out.mp4"})",
         403},
        {"a file above the folder", "/api/push", R"({"device":"tv-1","file":"../secret.txt"})", 403},
        {"an absolute path", "/api/push", R"({"device":"tv-1","file":"/etc/passwd"})", 403},
        {"a file not there", "/api/push", R"({"device":"tv-1","file":"gone.mp4"})", 404},
        {"a folder", "/api/push", R"({"device":"tv-1","file":"sub"})", 404},
        {"both a channel and a file", "/api/push", R"({"device":"tv-1","channel":2,"file":"clip.mp4"})", 400},
        {"neither", "/api/push", R"({"device":"tv-1"})", 400},
        {"no device", "/api/push", R"({"channel":2})", 400},
        {"channel 0", "/api/push", R"({"device":"tv-1","channel":0})", 400},
        {"channel as text", "/api/push", R"({"device":"tv-1","channel":"2"})", 400},
        {"not JSON", "/api/push", "device=tv-1", 400},
        {"a JSON array", "/api/push", "[1]", 400},
        {"pause", "/api/control", R"({"device":"tv-1","command":"pause"})", 200},
        {"seek", "/api/control", R"({"device":"tv-1","command":"seek","positionMs":90000})", 200},
        {"seek without a position", "/api/control", R"({"device":"tv-1","command":"seek"})", 400},
        {"volume", "/api/control", R"({"device":"tv-1","command":"volume","value":40})", 200},
        {"volume past 100", "/api/control", R"({"device":"tv-1","command":"volume","value":101})", 400},
        {"mute", "/api/control", R"({"device":"tv-1","command":"mute","value":1})", 200},
        {"mute of 2", "/api/control", R"({"device":"tv-1","command":"mute","value":2})", 400},
        {"next", "/api/control", R"({"device":"tv-1","command":"next"})", 200},
        {"unknown command", "/api/control", R"({"device":"tv-1","command":"reboot"})", 400},
    };
    for (const Case& c : cases)
        EXPECT_EQ(answer(post(c.path, c.body, cookieLine())).status, c.status) << c.what;

    const std::vector<FakeBackend::Pushed> pushes = backend_.pushes();
    // An ASSERT, as the lines below index the vector. Only the first two bodies of the table may
    // have reached the backend.
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_EQ(pushes[0].target.kind, PushTarget::Kind::channel);
    EXPECT_EQ(pushes[0].target.channel, 2);
    // A file reaches the backend as its real path inside the folder.
    EXPECT_EQ(pushes[1].target.kind, PushTarget::Kind::file);
    // The expected path is made canonical too, since the temporary folder may itself lie behind a
    // link, and then the plain path would differ from the resolved one.
    EXPECT_EQ(pushes[1].target.file, std::filesystem::canonical(folder_.file("sub/show.mkv")).string());
    // Nine control bodies were sent and five accepted. The refused ones, such as volume 101 or
    // mute 2, must leave no trace between them.
    EXPECT_EQ(backend_.controls(),
              (std::vector<Control::Kind>{Control::Kind::pause, Control::Kind::seek, Control::Kind::volume,
                                          Control::Kind::mute, Control::Kind::next}));
    // The backend's refusal is passed on as it said it.
    EXPECT_EQ(json::parse(answer(post("/api/push", R"({"device":"tv-9","channel":1})", cookieLine())).body),
              json::parse(R"({"accepted":false,"message":"no such TV"})"));
}

// Does without the fixture, whose handler always has a folder. An empty folder path means no files
// at all, not the current directory.
TEST(RequestHandlerNoFolder, ListsNoFilesAndPushesNone) {
    FakeBackend backend;
    RequestHandler handler(backend, HandlerOptions{kToken, "", 20, 20});
    const RequestRead files = readRequest("GET /api/files HTTP/1.1\r\n" + cookieLine() + "\r\n");
    EXPECT_EQ(json::parse(handler.handle(files.request, kPeer, {}).body), json::parse(R"({"files":[]})"));
    const RequestRead pushed =
        readRequest(post("/api/push", R"({"device":"tv-1","file":"clip.mp4"})", cookieLine()));
    // With no folder, a file is simply not found: the answer is 404, not the 403 of a path that
    // leaves the folder.
    EXPECT_EQ(handler.handle(pushed.request, kPeer, {}).status, 404);
    EXPECT_TRUE(backend.pushes().empty());
}

}  // namespace
}  // namespace mivuno::remote
