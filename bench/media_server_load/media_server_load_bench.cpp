// Our media server under load and faults on loopback: 200 clients at once, for a bounded time, fetching
// random ranges of a 256 MiB file, next to clients that stop reading, close mid-transfer, send garbage or
// send nothing. Every byte a client receives is checked against the file at its offset. Reports requests
// answered, bytes checked, wrong bytes, errors, the server's peak resident memory and its open descriptors
// before and after.
// usage: media_server_load_bench [--clients N] [--seconds N] [--size-mib N] [--mode sendfile|readsend]
//                                [--host PATH]
#include "bench_support.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace bench;

namespace {

struct Counters {
    std::atomic<long> requests{0}, answered{0}, complete{0}, cutShort{0}, unexpected{0}, connectFailed{0};
    std::atomic<long> garbage400{0}, garbageUnanswered{0}, silentDropped{0}, silentKept{0};
    std::atomic<unsigned long long> bytesChecked{0}, wrongBytes{0};
};

struct Settings {
    std::uint16_t port = 0;
    std::uint64_t size = 0;
    double deadline = 0;
};

// Waits for data at most ms; false on a time-out.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

struct Reply {
    bool headSeen = false;
    std::string head;
    int status = 0;
    std::uint64_t first = 0;      // offset of the first body byte in the file
    std::uint64_t length = 0;     // Content-Length
    std::uint64_t rangeLast = 0;  // from Content-Range, when present
    bool hasRange = false;
    std::uint64_t body = 0;  // body bytes received and checked
};

// Reads the answer on fd, checking body bytes as they come, until it is complete, the peer closes, maxBody
// body bytes have been read, or a wait passes waitMs.
void readReply(int fd, Reply& r, Counters& c, std::uint64_t maxBody, int waitMs) {
    static thread_local std::vector<char> buf(1 << 20);
    while (!r.headSeen || (r.body < r.length && r.body < maxBody)) {
        if (!readable(fd, waitMs)) return;
        std::size_t want = buf.size();
        if (r.headSeen) want = static_cast<std::size_t>(std::min<std::uint64_t>(want, maxBody - r.body));
        ssize_t n = ::recv(fd, buf.data(), want, 0);
        if (n <= 0) return;
        std::size_t at = 0;
        if (!r.headSeen) {
            r.head.append(buf.data(), static_cast<std::size_t>(n));
            std::size_t end = r.head.find("\r\n\r\n");
            if (end == std::string::npos) {
                if (r.head.size() > 8192) return;
                continue;
            }
            r.headSeen = true;
            at = static_cast<std::size_t>(n) - (r.head.size() - end - 4);
            r.head.resize(end + 4);
            r.status = std::atoi(r.head.c_str() + 9);
            if (auto cl = r.head.find("Content-Length: "); cl != std::string::npos)
                r.length = std::strtoull(r.head.c_str() + cl + 16, nullptr, 10);
            if (auto cr = r.head.find("Content-Range: bytes "); cr != std::string::npos) {
                char* end2 = nullptr;
                r.first = std::strtoull(r.head.c_str() + cr + 21, &end2, 10);
                r.rangeLast = std::strtoull(end2 + 1, nullptr, 10);
                r.hasRange = true;
            }
            c.answered++;
        }
        std::size_t got = static_cast<std::size_t>(n) - at;
        if (got > r.length - std::min(r.length, r.body)) {
            c.unexpected++;  // more than announced
            got = static_cast<std::size_t>(r.length - r.body);
        }
        c.wrongBytes += patternMismatches(buf.data() + at, got, r.first + r.body);
        c.bytesChecked += got;
        r.body += got;
    }
}

// Connects to the server, counting the attempt; -1 when it failed.
int connectCounted(const Settings& s, Counters& c, bool request) {
    int fd = connectLoopback(s.port);
    if (fd < 0)
        c.connectFailed++;
    else if (request)
        c.requests++;
    return fd;
}

std::string rangeRequest(const std::string& range) {
    std::string req = "GET /load.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: load\r\n";
    if (!range.empty()) req += "Range: bytes=" + range + "\r\n";
    return req + "\r\n";
}

bool sendText(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// A reader of random ranges; checks that the answer is the range it asked for.
void rangeClient(const Settings& s, Counters& c, std::mt19937_64& rng) {
    std::uint64_t first = rng() % s.size;
    std::uint64_t len = 1 + rng() % (8u << 20);
    std::uint64_t last = std::min(first + len - 1, s.size - 1);
    char range[64] = {};
    std::uint64_t wantFirst = first, wantLast = last;
    const auto a = static_cast<unsigned long long>(first), n = static_cast<unsigned long long>(len);
    switch (rng() % 8) {
        case 0:
            std::snprintf(range, sizeof range, "%llu-", a);
            wantLast = s.size - 1;
            break;
        case 1:
            std::snprintf(range, sizeof range, "-%llu", n);
            wantFirst = len >= s.size ? 0 : s.size - len;
            wantLast = s.size - 1;
            break;
        case 2:  // no Range header: the whole file
            wantFirst = 0;
            wantLast = s.size - 1;
            break;
        default:
            std::snprintf(range, sizeof range, "%llu-%llu", a, a + n - 1);
            break;
    }
    int fd = connectCounted(s, c, true);
    if (fd < 0) return;
    Reply r;
    if (sendText(fd, rangeRequest(range))) readReply(fd, r, c, UINT64_MAX, 5000);
    ::close(fd);
    if (!r.headSeen) return;  // stopped before its answer: counted as not answered
    bool rightRange = range[0] == '\0'
                          ? r.status == 200 && !r.hasRange
                          : r.status == 206 && r.hasRange && r.first == wantFirst && r.rangeLast == wantLast;
    if (!rightRange || r.length != wantLast - wantFirst + 1) c.unexpected++;
    (r.body == r.length ? c.complete : c.cutShort)++;
}

// Asks for the whole file, reads a little, stops reading for a while, then reads what is left.
void pausingClient(const Settings& s, Counters& c, std::mt19937_64& rng) {
    int fd = connectCounted(s, c, true);
    if (fd < 0) return;
    Reply r;
    if (sendText(fd, rangeRequest(std::to_string(rng() % s.size) + "-"))) {
        readReply(fd, r, c, 64 * 1024, 5000);
        int pauseMs = 1000 + static_cast<int>(rng() % 2000);
        int left = static_cast<int>((s.deadline - nowSeconds()) * 1000);
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, std::min(pauseMs, left))));
        readReply(fd, r, c, UINT64_MAX, 2000);
    }
    ::close(fd);
    if (r.headSeen) (r.body == r.length ? c.complete : c.cutShort)++;
}

// Reads part of a range and closes the connection while the server still sends.
void closingClient(const Settings& s, Counters& c, std::mt19937_64& rng) {
    int fd = connectCounted(s, c, true);
    if (fd < 0) return;
    Reply r;
    if (sendText(fd, rangeRequest(std::to_string(rng() % s.size) + "-")))
        readReply(fd, r, c, rng() % (1 << 20), 5000);
    ::close(fd);
    if (r.headSeen) c.cutShort++;
}

// Sends random bytes (the first never a letter of GET or HEAD) and expects a 400.
void garbageClient(const Settings& s, Counters& c, std::mt19937_64& rng) {
    int fd = connectCounted(s, c, true);
    if (fd < 0) return;
    std::string junk(1 + rng() % 3000, '\0');
    for (char& ch : junk) ch = static_cast<char>(rng());
    junk[0] = static_cast<char>(0x80 | (rng() & 0x7F));
    std::string answer;
    if (sendText(fd, junk)) {
        char buf[256];
        while (readable(fd, 3000)) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            answer.append(buf, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    if (answer == "HTTP/1.1 400 Bad Request\r\n\r\n") {
        c.garbage400++;
        c.answered++;
    } else if (answer.empty()) {
        c.garbageUnanswered++;
    } else {
        c.unexpected++;
    }
}

// Connects and sends nothing; the server must drop it on its own (after its 10 s wait).
void silentClient(const Settings& s, Counters& c) {
    int fd = connectCounted(s, c, false);
    if (fd < 0) return;
    int ms = static_cast<int>((s.deadline - nowSeconds()) * 1000) + 1000;
    char b;
    bool dropped = readable(fd, std::max(ms, 0)) && ::recv(fd, &b, 1, 0) == 0;
    (dropped ? c.silentDropped : c.silentKept)++;
    ::close(fd);
}

void client(int k, const Settings& s, Counters& c, const std::atomic<bool>& go) {
    while (!go.load()) std::this_thread::yield();
    std::mt19937_64 rng(static_cast<std::uint64_t>(k) * 7919 + 1);
    const int kind = k % 10;
    if (kind == 9) return silentClient(s, c);
    while (nowSeconds() < s.deadline) {
        switch (kind) {
            case 6:
                pausingClient(s, c, rng);
                break;
            case 7:
                closingClient(s, c, rng);
                break;
            case 8:
                garbageClient(s, c, rng);
                break;
            default:
                rangeClient(s, c, rng);
                break;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    int clients = 200;
    double seconds = 12;
    std::uint64_t sizeMiB = 256;
    std::string host = besideSelf(argv[0], "media_server_host");
    std::string mode = "sendfile";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--size-mib") == 0) sizeMiB = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--host") == 0) host = argv[i + 1];
        if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
    }
    TempDir dir;
    const std::string file = dir.path() + "/load.bin";
    if (dir.path().empty() || !writePatternFile(file, sizeMiB << 20)) return 1;
    Process server({host, file, mode});
    auto line = server.readLine(5000);
    Settings s;
    s.port = static_cast<std::uint16_t>(line ? std::atoi(line->c_str()) : 0);
    s.size = sizeMiB << 20;
    if (s.port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const long fdsBefore = openDescriptors(server.pid());
    const long rssBefore = residentKb(server.pid());

    Counters c;
    std::atomic<bool> go{false}, sampling{true};
    std::atomic<long> peakRss{rssBefore}, peakFds{fdsBefore};
    std::thread sampler([&] {
        while (sampling.load()) {
            peakRss.store(std::max(peakRss.load(), residentKb(server.pid())));
            peakFds.store(std::max(peakFds.load(), openDescriptors(server.pid())));
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
    std::vector<std::thread> threads;
    s.deadline = nowSeconds() + seconds;
    for (int k = 0; k < clients; ++k)
        threads.emplace_back(client, k, std::cref(s), std::ref(c), std::cref(go));
    const double start = nowSeconds();
    go.store(true);
    for (auto& t : threads) t.join();
    const double ran = nowSeconds() - start;

    // Every connection has ended on our side; the server's handlers must let go of theirs.
    long fdsAfter = openDescriptors(server.pid());
    const double settleEnd = nowSeconds() + 15;
    while (fdsAfter > fdsBefore && nowSeconds() < settleEnd) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        fdsAfter = openDescriptors(server.pid());
    }
    sampling.store(false);
    sampler.join();
    const bool alive = server.alive();
    const long hwm = peakResidentKb(server.pid());
    auto exitStatus = server.stop(5000);

    std::printf("clients %d for %.1f s on a %llu MiB file, transfer by %s\n", clients, ran,
                static_cast<unsigned long long>(sizeMiB), mode.c_str());
    std::printf(
        "requests %ld, answered %ld (complete %ld, cut short %ld), garbage answered 400: %ld, "
        "garbage unanswered: %ld\n",
        c.requests.load(), c.answered.load(), c.complete.load(), c.cutShort.load(), c.garbage400.load(),
        c.garbageUnanswered.load());
    std::printf("silent clients dropped by the server %ld, still open at the end %ld\n",
                c.silentDropped.load(), c.silentKept.load());
    std::printf(
        "bytes checked %llu (%.1f MiB), wrong bytes %llu, unexpected answers %ld, failed connects %ld\n",
        c.bytesChecked.load(), c.bytesChecked.load() / 1048576.0, c.wrongBytes.load(), c.unexpected.load(),
        c.connectFailed.load());
    std::printf(
        "server: alive at the end %s, exit status %s, resident %.1f MiB before, peak %.1f MiB (VmHWM %.1f)\n",
        alive ? "yes" : "NO", exitStatus ? std::to_string(*exitStatus).c_str() : "none (killed)",
        rssBefore / 1024.0, peakRss.load() / 1024.0, hwm / 1024.0);
    std::printf("server descriptors: before %ld, peak %ld, after %ld\n", fdsBefore, peakFds.load(), fdsAfter);
    return alive && c.wrongBytes.load() == 0 && fdsAfter <= fdsBefore ? 0 : 1;
}
