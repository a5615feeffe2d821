// Our media server under load and faults on loopback: 200 clients at once, for a bounded time, fetching
// random ranges of a 256 MiB file, next to clients that stop reading, close mid-transfer, send garbage or
// send nothing. Every byte a client receives is checked against the file at its offset. Reports requests
// answered, bytes checked, wrong bytes, errors, the server's peak resident memory and its open descriptors
// before and after.
// A second case floods the server with heads that never end: the server runs with its soft descriptor limit
// at 1024 (Debian's default), one client fetches the whole file at a steady pace, and 5000 connections at
// once send half a request head each (a closed one is opened again at once) for a bounded time, while a HEAD
// is sent every 100 ms. Reports the server's threads and descriptors against idle and its limit, how long
// each HEAD took to be answered, and whether the running GET went on and delivered every byte.
// usage: media_server_load_bench [--case load|flood|both] [--clients N] [--seconds N] [--size-mib N]
//                                [--mode sendfile|readsend] [--host PATH] [--flood N] [--flood-seconds N]
#include "bench_support.h"

#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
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

// From /proc/PID/status: the number of threads; -1 when unreadable.
long threadCount(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Threads:", 0) == 0) return std::atol(line.c_str() + 8);
    return -1;
}

// From /proc/PID/limits: the soft limit on open files; -1 when unreadable or unlimited.
long softDescriptorLimit(pid_t pid) {
    std::ifstream limits("/proc/" + std::to_string(pid) + "/limits");
    std::string line;
    while (std::getline(limits, line))
        if (line.rfind("Max open files", 0) == 0) return std::atol(line.c_str() + 14);
    return -1;
}

struct Settings2 {
    std::string host, file, mode;
    std::uint64_t size = 0;
    int flood = 5000;
    double seconds = 8;
};

// The flood of heads that never end. Returns 0 when the server stayed within its bounds.
int floodCase(const Settings2& f) {
    // This process holds the flood's connections: let it have as many descriptors as its hard limit allows.
    rlimit own{};
    ::getrlimit(RLIMIT_NOFILE, &own);
    own.rlim_cur = own.rlim_max;
    ::setrlimit(RLIMIT_NOFILE, &own);
    if (own.rlim_cur < static_cast<rlim_t>(f.flood) + 100) {
        std::fprintf(stderr, "the hard descriptor limit %llu is too low for a flood of %d\n",
                     static_cast<unsigned long long>(own.rlim_cur), f.flood);
        return 1;
    }
    Process server({"/bin/sh", "-c", "ulimit -n 1024 && exec \"$0\" \"$@\"", f.host, f.file, f.mode});
    auto line = server.readLine(5000);
    const auto port = static_cast<std::uint16_t>(line ? std::atoi(line->c_str()) : 0);
    if (port == 0) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    const pid_t pid = server.pid();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long limit = softDescriptorLimit(pid);
    const long idleThreads = threadCount(pid), idleFds = openDescriptors(pid);

    // The running GET: the whole file, read at about 16 MiB/s so that it lasts through the flood.
    std::atomic<bool> flooding{true};
    std::atomic<unsigned long long> runningBody{0}, runningWrong{0};
    std::atomic<bool> runningHead{false}, runningEndedEarly{false};
    std::uint64_t runningLength = 0;
    std::thread running([&] {
        int fd = connectLoopback(port);
        if (fd < 0 || !sendText(fd, rangeRequest(""))) {
            runningEndedEarly = true;
            if (fd >= 0) ::close(fd);
            return;
        }
        std::vector<char> buf(256 * 1024);
        std::string head;
        bool haveHead = false;
        std::uint64_t body = 0;
        for (;;) {
            if (!readable(fd, 10000)) break;
            const ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
            if (n <= 0) break;
            std::size_t at = 0;
            if (!haveHead) {
                head.append(buf.data(), static_cast<std::size_t>(n));
                const std::size_t end = head.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                haveHead = true;
                runningHead = true;
                at = static_cast<std::size_t>(n) - (head.size() - end - 4);
                if (auto cl = head.find("Content-Length: "); cl != std::string::npos)
                    runningLength = std::strtoull(head.c_str() + cl + 16, nullptr, 10);
            }
            const std::size_t got = static_cast<std::size_t>(n) - at;
            runningWrong += patternMismatches(buf.data() + at, got, body);
            body += got;
            runningBody = body;
            if (body >= runningLength) break;
            if (flooding.load()) std::this_thread::sleep_for(std::chrono::milliseconds(15));
        }
        if (body < runningLength || !haveHead) runningEndedEarly = true;
        ::close(fd);
    });
    while (!runningHead.load() && !runningEndedEarly.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));

    // The flood: f.flood connections, each with half a head; one the server closes is opened again.
    std::atomic<long> floodOpened{0}, floodClosedByServer{0}, floodConnectFailed{0};
    const double floodEnd = nowSeconds() + f.seconds;
    const std::string half = "GET /load.bin HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: flood\r\n";
    constexpr int kFlooders = 4;
    std::vector<std::thread> flooders;
    for (int t = 0; t < kFlooders; ++t) {
        flooders.emplace_back([&, t] {
            const int mine = f.flood / kFlooders + (t < f.flood % kFlooders ? 1 : 0);
            std::vector<int> fds;
            auto open = [&]() {
                int fd = connectLoopback(port);
                if (fd < 0) {
                    floodConnectFailed++;
                    return -1;
                }
                sendText(fd, half);
                floodOpened++;
                return fd;
            };
            while (static_cast<int>(fds.size()) < mine && nowSeconds() < floodEnd) {
                int fd = open();
                if (fd >= 0) fds.push_back(fd);
            }
            std::vector<pollfd> p;
            while (nowSeconds() < floodEnd) {
                p.clear();
                for (int fd : fds) p.push_back(pollfd{fd, POLLIN, 0});
                if (::poll(p.data(), p.size(), 20) <= 0) continue;
                for (std::size_t i = 0; i < p.size(); ++i) {
                    if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    char b[64];
                    if (::recv(fds[i], b, sizeof b, MSG_DONTWAIT) > 0) continue;  // nothing is expected
                    floodClosedByServer++;
                    ::close(fds[i]);
                    int fd = nowSeconds() < floodEnd ? open() : -1;
                    fds[i] = fd >= 0 ? fd : -1;
                }
                fds.erase(std::remove(fds.begin(), fds.end(), -1), fds.end());
            }
            for (int fd : fds) ::close(fd);
        });
    }

    // HEAD requests during the flood: each timed from its connect to its complete answer.
    std::vector<double> headMs;
    long headUnanswered = 0;
    std::atomic<long> peakThreads{idleThreads}, peakFds{idleFds};
    std::thread sampler([&] {
        while (flooding.load()) {
            peakThreads.store(std::max(peakThreads.load(), threadCount(pid)));
            peakFds.store(std::max(peakFds.load(), openDescriptors(pid)));
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the flood is at full size
    std::uint64_t runningAtFloodStart = runningBody.load();
    while (nowSeconds() < floodEnd - 0.2) {
        const double start = nowSeconds();
        int fd = connectLoopback(port);
        std::string answer;
        if (fd >= 0 && sendText(fd, "HEAD /load.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n")) {
            char buf[2048];
            while (answer.find("\r\n\r\n") == std::string::npos && readable(fd, 5000)) {
                ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                answer.append(buf, static_cast<std::size_t>(n));
            }
        }
        if (fd >= 0) ::close(fd);
        if (answer.rfind("HTTP/1.1 200 OK\r\n", 0) == 0 && answer.find("\r\n\r\n") != std::string::npos)
            headMs.push_back((nowSeconds() - start) * 1000);
        else
            headUnanswered++;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const std::uint64_t runningDuringFlood = runningBody.load() - runningAtFloodStart;
    for (auto& t : flooders) t.join();
    flooding = false;
    sampler.join();
    running.join();
    const bool alive = server.alive();
    server.stop(5000);

    std::sort(headMs.begin(), headMs.end());
    const double headMax = headMs.empty() ? 0 : headMs.back();
    std::printf(
        "\nflood of %d half-sent heads for %.1f s, server soft descriptor limit %ld, transfer by %s\n",
        f.flood, f.seconds, limit, f.mode.c_str());
    std::printf("flood connections opened %ld (closed by the server %ld, failed connects %ld)\n",
                floodOpened.load(), floodClosedByServer.load(), floodConnectFailed.load());
    std::printf("server threads: idle %ld, peak %ld (%+ld above idle)\n", idleThreads, peakThreads.load(),
                peakThreads.load() - idleThreads);
    std::printf("server descriptors: idle %ld, peak %ld (limit %ld)\n", idleFds, peakFds.load(), limit);
    std::printf("HEAD during the flood: %zu answered, %ld not; time to answer median %.1f ms, max %.1f ms\n",
                headMs.size(), headUnanswered, median(headMs), headMax);
    std::printf(
        "running GET: %.1f MiB during the flood, %llu of %llu body bytes in all, wrong bytes %llu, %s\n",
        runningDuringFlood / 1048576.0, runningBody.load(), static_cast<unsigned long long>(runningLength),
        runningWrong.load(), runningEndedEarly.load() ? "ENDED EARLY" : "complete");
    std::printf("server alive at the end: %s\n", alive ? "yes" : "NO");
    const bool ok = alive && !runningEndedEarly.load() && runningWrong.load() == 0 && headUnanswered == 0 &&
                    headMax < 1000 && peakThreads.load() - idleThreads < 16 && peakFds.load() < limit;
    return ok ? 0 : 1;
}

// The load of many clients at once, with faulty ones among them.
int loadCase(int clients, double seconds, std::uint64_t sizeMiB, const std::string& host,
             const std::string& mode, const std::string& file) {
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

}  // namespace

int main(int argc, char** argv) {
    int clients = 200;
    double seconds = 12;
    std::uint64_t sizeMiB = 256;
    std::string host = besideSelf(argv[0], "media_server_host");
    std::string mode = "sendfile";
    std::string which = "both";
    Settings2 flood;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--clients") == 0) clients = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
        if (std::strcmp(argv[i], "--size-mib") == 0) sizeMiB = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--host") == 0) host = argv[i + 1];
        if (std::strcmp(argv[i], "--mode") == 0) mode = argv[i + 1];
        if (std::strcmp(argv[i], "--case") == 0) which = argv[i + 1];
        if (std::strcmp(argv[i], "--flood") == 0) flood.flood = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--flood-seconds") == 0) flood.seconds = std::atof(argv[i + 1]);
    }
    TempDir dir;
    const std::string file = dir.path() + "/load.bin";
    if (dir.path().empty() || !writePatternFile(file, sizeMiB << 20)) return 1;
    flood.host = host;
    flood.file = file;
    flood.mode = mode;
    flood.size = sizeMiB << 20;
    if (which == "flood") return floodCase(flood);
    const int loadResult = loadCase(clients, seconds, sizeMiB, host, mode, file);
    if (which != "both") return loadResult;
    const int floodResult = floodCase(flood);
    return loadResult != 0 ? loadResult : floodResult;
}
