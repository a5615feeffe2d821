// The media server's hand-overs between threads: a newer GET stops the transfer before it (also one whose
// client has stopped reading) while a bare connection, garbage, a half-sent head or a HEAD does not, the
// oldest of too many waiting heads is dropped first, each request gets its own answer, restarts give a new
// port, and transfers of an ended listener go on. Run for both ways of moving the file.
#include "server/media_address.h"
#include "server/media_server.h"

#include "platform/net.h"
#include "test_support.h"
#include "wait_until.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <atomic>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

using namespace mivuno::server;
using namespace mivuno::platform;
using namespace server_test;

namespace {

constexpr std::size_t kChunk = 256 * 1024;
constexpr std::uint64_t kBigSize = 32ull << 20;
const std::string kBigSizeText = std::to_string(kBigSize);
// Keeps what the socket buffers hold well below the file, whatever the machine's limits, so that a server
// whose client stops reading is soon blocked in its send.
constexpr int kSmallReceiveBuffer = 64 * 1024;

// A client that sends one request and reads its answer at its own pace.
class Stream {
  public:
    Stream(std::uint16_t port, const std::string& request, int receiveBuffer = 0) {
        if (receiveBuffer > 0)
            ::setsockopt(socket_.fd(), SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        connected_ = connectTo(socket_, "127.0.0.1", port, 2000) && sendAll(socket_, request).ok();
    }
    bool connected() const { return connected_; }
    // Reads until the answer holds at least total bytes, the connection ends, or timeoutMs passes.
    void readUpTo(std::size_t total, int timeoutMs, int pauseMs = 0, std::size_t step = 1 << 16) {
        const auto start = std::chrono::steady_clock::now();
        char buf[1 << 16];
        while (!ended && data.size() < total) {
            int left = timeoutMs - msSince(start);
            pollfd p{socket_.fd(), POLLIN, 0};
            if (left <= 0 || ::poll(&p, 1, left) <= 0) return;
            IoResult r = receiveSome(socket_, buf, std::min(sizeof buf, step));
            if (!r.ok()) {
                ended = true;
                return;
            }
            data.append(buf, r.bytes);
            received.store(data.size());
            if (pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        }
    }
    void readToEnd(int timeoutMs, int pauseMs = 0) {
        readUpTo(static_cast<std::size_t>(-1), timeoutMs, pauseMs);
    }
    Answer answer() const { return splitAnswer(data); }
    // Bytes that have arrived and wait to be read.
    int queued() {
        int bytes = 0;
        return ::ioctl(socket_.fd(), FIONREAD, &bytes) == 0 ? bytes : -1;
    }
    // Waits (at most timeoutMs) until the bytes waiting to be read stay the same for 50 ms while this client
    // reads nothing: its receive buffer is full and the server's send is blocked.
    bool waitUntilSendBlocked(int timeoutMs) {
        int last = -1;
        auto since = std::chrono::steady_clock::now();
        return mivuno::testkit::waitUntil(
            [&] {
                const int now = queued();
                const auto at = std::chrono::steady_clock::now();
                if (now != last) {
                    last = now;
                    since = at;
                }
                return now > 0 && at - since >= std::chrono::milliseconds(50);
            },
            timeoutMs);
    }

    std::string data;
    std::atomic<std::size_t> received{0};  // data.size(), for other threads
    bool ended = false;

  private:
    IgnoreSigpipe ignoreSigpipe_;
    Socket socket_ = tcpSocket();
    bool connected_ = false;
};

// The served file's bytes, read once per test process.
const std::string& fileBytes() {
    static const std::string bytes = patternBytes(0, kBigSize);
    return bytes;
}

// True when body is exactly the file's bytes from first on.
bool bodyMatches(const std::string& body, std::uint64_t first) {
    return first + body.size() <= kBigSize && fileBytes().compare(first, body.size(), body) == 0;
}

std::size_t headerSize(const std::string& data) {
    std::size_t end = data.find("\r\n\r\n");
    return end == std::string::npos ? 0 : end + 4;
}

// The most a sender's socket buffer may hold on this machine.
std::size_t sendBufferMax() {
    std::ifstream f("/proc/sys/net/ipv4/tcp_wmem");
    std::size_t low = 0, def = 0, max = 0;
    f >> low >> def >> max;
    return max ? max : (4u << 20);
}

const std::string kWholeRequest = "GET /video HTTP/1.1\r\nHost: x\r\n\r\n";

class ConcurrencyTest : public ::testing::TestWithParam<TransferMode> {
  protected:
    static void SetUpTestSuite() {
        dir = new TempDir;
        ASSERT_TRUE(writeFile(dir->file("big.mp4"), fileBytes()));
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    void SetUp() override {
        server = std::make_unique<RunningServer>(
            MediaServerOptions{.chunkSize = kChunk, .requestTimeoutMs = 2000, .transfer = GetParam()});
        state = &server->state;
        port = server->port;
        ASSERT_NE(port, 0);
        setMediaFile(*state, dir->file("big.mp4"));
    }
    void TearDown() override {
        if (server) {
            EXPECT_TRUE(server->stop());
        }
    }
    // A second request that must be answered in full, and soon.
    void expectFullSmallAnswer() {
        const auto start = std::chrono::steady_clock::now();
        Answer a = splitAnswer(exchange(port, {"GET / HTTP/1.1\r\nRange: bytes=1000-1999\r\n\r\n"}, 0, 5000));
        EXPECT_LT(msSince(start), 3000);
        EXPECT_NE(a.header.find("Content-Range: bytes 1000-1999/" + kBigSizeText + "\r\n"), std::string::npos)
            << a.header;
        EXPECT_EQ(a.body.size(), 1000u);
        EXPECT_TRUE(bodyMatches(a.body, 1000));
    }

    static TempDir* dir;
    std::unique_ptr<RunningServer> server;
    MediaServerState* state = nullptr;
    std::uint16_t port = 0;
};
TempDir* ConcurrencyTest::dir = nullptr;

}  // namespace

TEST_P(ConcurrencyTest, NewerGetStopsAReadingTransferWithinAChunk) {
    Stream first(port, kWholeRequest, kSmallReceiveBuffer);
    ASSERT_TRUE(first.connected());
    first.readUpTo(2u << 20, 5000);
    ASSERT_FALSE(first.ended);
    const std::size_t read = first.received.load();
    std::thread reader([&] { first.readToEnd(20000, 2); });  // keeps reading, at most 32 MB/s
    // The newer GET comes while the reader is taking bytes.
    EXPECT_TRUE(mivuno::testkit::waitUntil([&] { return first.received.load() > read; }, 5000));
    const std::size_t before = first.received.load();
    expectFullSmallAnswer();
    reader.join();
    EXPECT_TRUE(first.ended);
    const std::size_t head = headerSize(first.data);
    ASSERT_GT(head, 0u);
    EXPECT_NE(first.data.find("Content-Length: " + kBigSizeText + "\r\n"), std::string::npos);
    // What was in flight when the stop came, at most one chunk more, and nothing past it.
    EXPECT_LT(first.data.size(), before + kChunk + sendBufferMax() + (1u << 20));
    EXPECT_TRUE(bodyMatches(first.data.substr(head), 0));
}

TEST_P(ConcurrencyTest, NewerGetIsNotHeldUpByAClientThatStoppedReading) {
    Stream paused(port, kWholeRequest, kSmallReceiveBuffer);
    ASSERT_TRUE(paused.connected());
    paused.readUpTo(1u << 20, 5000);  // then reads nothing while the next request is served
    ASSERT_FALSE(paused.ended);
    ASSERT_TRUE(paused.waitUntilSendBlocked(5000));
    expectFullSmallAnswer();
    // The superseded transfer has ended although its client still reads nothing.
    stopMediaServer(*state);
    EXPECT_TRUE(waitForIdle(*state, 2000));
    paused.readToEnd(5000);
    EXPECT_TRUE(paused.ended);
    std::size_t head = headerSize(paused.data);
    EXPECT_LT(paused.data.size() - head, kBigSize);
    EXPECT_TRUE(bodyMatches(paused.data.substr(head), 0));
}

TEST_P(ConcurrencyTest, EachRequestGetsItsOwnAnswer) {
    constexpr int kClients = 16;
    std::vector<std::unique_ptr<Stream>> streams(kClients);
    std::vector<std::thread> threads;
    for (int k = 0; k < kClients; ++k) {
        threads.emplace_back([&, k] {
            const int first = 4096 * k + 7;
            const char* method = k % 2 ? "HEAD" : "GET";
            streams[k] = std::make_unique<Stream>(
                port, std::string(method) + " / HTTP/1.1\r\nRange: bytes=" + std::to_string(first) + "-" +
                          std::to_string(first + 99) + "\r\n\r\n");
            streams[k]->readToEnd(8000);
        });
    }
    for (auto& t : threads) t.join();
    for (int k = 0; k < kClients; ++k) {
        const int first = 4096 * k + 7;
        Answer a = streams[k]->answer();
        EXPECT_NE(a.header.find("Content-Range: bytes " + std::to_string(first) + "-" +
                                std::to_string(first + 99) + "/" + kBigSizeText + "\r\n"),
                  std::string::npos)
            << k << ": " << a.header;
        // A stopped transfer may end early, but what arrives is this range's bytes.
        if (k % 2) {
            EXPECT_EQ(a.body, "");
        }
        EXPECT_LE(a.body.size(), 100u);
        EXPECT_TRUE(bodyMatches(a.body, first)) << k;
    }
}

TEST_P(ConcurrencyTest, OnlyACompleteGetStopsTheRunningTransfer) {
    ASSERT_TRUE(writeFile(dir->file("big.srt"), "1\n00:00:01,000 --> 00:00:02,000\nHi\n"));
    setMediaFile(*state, dir->file("big.mp4"), {}, dir->file("big.srt"));
    Stream running(port, kWholeRequest, kSmallReceiveBuffer);
    ASSERT_TRUE(running.connected());
    running.readUpTo(1u << 20, 5000);  // then reads nothing while the others come and go
    ASSERT_FALSE(running.ended);
    // A bare connection, garbage, and a head that never ends: none of them is answered with the file.
    Stream bare(port, "");
    Stream halfHead(port, "GET /video HTTP/1.1\r\nHost: x\r\nRange: bytes=0-99\r\n");
    ASSERT_TRUE(bare.connected() && halfHead.connected());
    Answer garbage = splitAnswer(exchange(port, {"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03"}));
    EXPECT_EQ(garbage.header, "HTTP/1.1 400 Bad Request\r\n\r\n");
    // A HEAD, as renderers send while they play, is answered beside the transfer.
    Stream head(port, "HEAD /video HTTP/1.1\r\ngetcontentFeatures.dlna.org: 1\r\n\r\n");
    head.readToEnd(3000);
    EXPECT_TRUE(head.ended);
    Answer a = head.answer();
    EXPECT_EQ(a.header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << a.header;
    EXPECT_NE(a.header.find("Content-Length: " + kBigSizeText + "\r\n"), std::string::npos);
    EXPECT_NE(a.header.find("contentFeatures.dlna.org: "), std::string::npos);
    EXPECT_EQ(a.body, "");
    // Nor does a GET of the other file, the subtitle, stop the video's transfer.
    Answer subtitle = splitAnswer(exchange(port, {"GET /big.srt HTTP/1.1\r\n\r\n"}));
    EXPECT_EQ(subtitle.body, "1\n00:00:01,000 --> 00:00:02,000\nHi\n");
    bare.readUpTo(1, 200);
    halfHead.readUpTo(1, 200);
    EXPECT_TRUE(bare.data.empty() && !bare.ended);
    EXPECT_TRUE(halfHead.data.empty() && !halfHead.ended);
    // The transfer was never stopped: the whole file arrives.
    running.readToEnd(20000);
    EXPECT_TRUE(running.ended);
    const std::size_t size = headerSize(running.data);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(running.data.size() - size, kBigSize);
    EXPECT_TRUE(bodyMatches(running.data.substr(size), 0));
}

TEST_P(ConcurrencyTest, OldestWaitingHeadIsDroppedWhenTheCapIsReached) {
    RunningServer capped(MediaServerOptions{
        .chunkSize = kChunk, .requestTimeoutMs = 5000, .transfer = GetParam(), .maxPendingHeads = 3});
    ASSERT_NE(capped.port, 0);
    setMediaFile(capped.state, dir->file("big.mp4"));
    std::vector<std::unique_ptr<Stream>> waiting;
    for (int k = 0; k < 3; ++k) {
        waiting.push_back(std::make_unique<Stream>(capped.port, "GET / HTTP/1.1\r\n"));
        ASSERT_TRUE(waiting.back()->connected());
    }
    // The server takes them in the order they connected: the kernel's accept queue is first in, first out.
    // A fourth connection takes the place of the first, which the server closes without an answer.
    Stream request(capped.port, "HEAD / HTTP/1.1\r\n\r\n");
    request.readToEnd(3000);
    EXPECT_EQ(request.answer().header.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << request.data;
    waiting[0]->readToEnd(3000);
    EXPECT_TRUE(waiting[0]->ended);
    EXPECT_EQ(waiting[0]->data, "");
    for (int k = 1; k < 3; ++k) {
        waiting[k]->readUpTo(1, 200);
        EXPECT_FALSE(waiting[k]->ended) << k;
    }
    EXPECT_TRUE(capped.stop());
}

TEST_P(ConcurrencyTest, RestartGivesTheNewPortAtOnceAndFreesTheOld) {
    const std::uint16_t old = port;
    ASSERT_EQ(restartMediaServer(*state), 0);
    // The address built right after the restart carries the new listener's port.
    const std::uint16_t fresh = mediaServerPort(*state, 2000);
    ASSERT_NE(fresh, 0);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(mediaAddress("127.0.0.1", fresh, "big.mp4"),
              "http://127.0.0.1:" + std::to_string(fresh) + "/big.mp4");
    Socket probe = tcpSocket();
    EXPECT_FALSE(connectTo(probe, "127.0.0.1", old, 1000));
    port = fresh;
    expectFullSmallAnswer();
    EXPECT_TRUE(mediaServerStarted(*state));
}

TEST_P(ConcurrencyTest, TransferOfAnEndedListenerGoesOnToItsEnd) {
    Stream stream(port, "GET / HTTP/1.1\r\nRange: bytes=0-16777215\r\n\r\n", kSmallReceiveBuffer);
    ASSERT_TRUE(stream.connected());
    stream.readUpTo(1024, 5000);
    const std::uint16_t old = port;
    stopMediaServer(*state);
    EXPECT_FALSE(mediaServerStarted(*state));
    EXPECT_EQ(mediaServerPort(*state, 0), 0);
    Socket probe = tcpSocket();
    EXPECT_FALSE(connectTo(probe, "127.0.0.1", old, 1000));
    // A client that pauses longer than the listener's own time-outs (a slow peer, not a wait for an event):
    // sends have none.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    stream.readToEnd(10000);
    EXPECT_TRUE(stream.ended);
    Answer a = stream.answer();
    EXPECT_EQ(a.body.size(), 16u << 20);
    EXPECT_TRUE(bodyMatches(a.body, 0));
    EXPECT_TRUE(waitForIdle(*state, 5000));
}

TEST_P(ConcurrencyTest, ShutdownEndsTransfersAndWaitingRequests) {
    Stream paused(port, kWholeRequest);
    paused.readUpTo(1024, 5000);
    Stream silent(port, "");
    ASSERT_TRUE(paused.connected() && silent.connected());
    // Shut down once the server holds both: nothing waits in its accept queue.
    EXPECT_TRUE(mivuno::testkit::waitUntil([&] { return mivuno::testkit::listenBacklog(port) == 0; }, 5000));
    const auto start = std::chrono::steady_clock::now();
    shutdownMediaServer(*state);
    EXPECT_TRUE(waitForIdle(*state, 3000));
    EXPECT_LT(msSince(start), 1500);  // well before the silent request's own time-out
}

// The state's end shuts the server down and joins every thread of it: a transfer held by a client that stops
// reading ends with its connection closed, and nothing of the server runs on.
TEST_P(ConcurrencyTest, TheStateEndJoinsItsThreadsWhileAClientHoldsATransfer) {
    Stream paused(port, kWholeRequest, kSmallReceiveBuffer);
    ASSERT_TRUE(paused.connected());
    paused.readUpTo(1024, 5000);
    Stream silent(port, "");
    ASSERT_TRUE(silent.connected());
    server.reset();
    paused.readToEnd(5000);
    EXPECT_TRUE(paused.ended);
    EXPECT_LT(paused.data.size(), kBigSize);
}

INSTANTIATE_TEST_SUITE_P(Modes, ConcurrencyTest,
                         ::testing::Values(TransferMode::sendfile, TransferMode::readSend),
                         [](const ::testing::TestParamInfo<TransferMode>& mode) {
                             return mode.param == TransferMode::sendfile ? "sendfile" : "readSend";
                         });
