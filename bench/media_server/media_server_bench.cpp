// Throughput and time to first byte of our media server against nginx (sendfile on) on loopback: one client
// fetches a 1 GiB file whole from each in turn, several rounds, and then asks each for a range near the end.
// Our server runs in both transfer modes (sendfile per chunk, and read plus send through its buffer), each in
// a process of its own so that its resident memory can be read while a transfer runs. usage:
// media_server_bench [--size-mib N] [--rounds N] [--host PATH]
#include "bench_support.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace bench;

namespace {

struct Fetch {
    bool ok = false;
    double seconds = 0;       // request sent to last byte
    double firstByte = 0;     // request sent to first body byte
    std::uint64_t bytes = 0;  // body bytes
    std::size_t mismatches = 0;
};

// Sends a GET (with a Range when given) and reads the answer to its end; checks the body when check is set.
Fetch fetch(std::uint16_t port, const std::string& range, std::uint64_t bodyOffset, bool check) {
    Fetch f;
    int fd = connectLoopback(port);
    if (fd < 0) return f;
    std::string request = "GET /big.bin HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    if (!range.empty()) request += "Range: bytes=" + range + "\r\n";
    request += "\r\n";
    const double start = nowSeconds();
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) {
        ::close(fd);
        return f;
    }
    static thread_local std::vector<char> buf(4 << 20);
    std::string head;
    std::uint64_t length = 0;
    bool haveHead = false;
    while (true) {
        ssize_t n = ::recv(fd, buf.data(), buf.size(), 0);
        if (n <= 0) break;
        std::size_t at = 0;
        if (!haveHead) {
            head.append(buf.data(), static_cast<std::size_t>(n));
            std::size_t end = head.find("\r\n\r\n");
            if (end == std::string::npos) continue;
            haveHead = true;
            std::size_t cl = head.find("Content-Length: ");
            length = cl == std::string::npos ? 0 : std::strtoull(head.c_str() + cl + 16, nullptr, 10);
            at = static_cast<std::size_t>(n) - (head.size() - end - 4);
        }
        std::size_t got = static_cast<std::size_t>(n) - at;
        if (got > 0 && f.bytes == 0) f.firstByte = nowSeconds() - start;
        if (check) f.mismatches += patternMismatches(buf.data() + at, got, bodyOffset + f.bytes);
        f.bytes += got;
        if (f.bytes >= length) break;
    }
    f.seconds = nowSeconds() - start;
    f.ok = haveHead && head.rfind("HTTP/1.1 2", 0) == 0 && f.bytes == length && length > 0;
    ::close(fd);
    return f;
}

// Samples a process's resident memory while a fetch runs; the largest value seen.
class RssSampler {
  public:
    explicit RssSampler(pid_t pid) : pid_(pid), thread_([this] { run(); }) {}
    ~RssSampler() {
        stop_.store(true);
        thread_.join();
    }
    long peakKb() const { return peak_.load(); }

  private:
    void run() {
        while (!stop_.load()) {
            long kb = residentKb(pid_);
            if (kb > peak_.load()) peak_.store(kb);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    pid_t pid_;
    std::atomic<bool> stop_{false};
    std::atomic<long> peak_{0};
    std::thread thread_;
};

struct Server {
    std::string name;
    std::uint16_t port = 0;
    pid_t pid = 0;  // the process that serves (nginx: its worker's master; its memory is not sampled)
    bool sample = false;
    std::vector<double> throughput;  // MiB/s
    std::vector<double> firstByteMs;
    long peakRssKb = 0;
    std::size_t mismatches = 0;
    int failures = 0;
};

std::string nginxConfig(const std::string& dir, std::uint16_t port) {
    return "worker_processes 1;\ndaemon off;\nmaster_process on;\npid " + dir + "/nginx.pid;\nerror_log " +
           dir +
           "/error.log;\nevents { worker_connections 64; }\nhttp {\n  access_log off;\n  sendfile on;\n"
           "  client_body_temp_path " +
           dir + "/client_temp;\n  proxy_temp_path " + dir +
           "/proxy_temp;\n"
           "  fastcgi_temp_path " +
           dir + "/fastcgi_temp;\n  uwsgi_temp_path " + dir +
           "/uwsgi_temp;\n"
           "  scgi_temp_path " +
           dir +
           "/scgi_temp;\n  types { }\n  default_type application/octet-stream;\n"
           "  server {\n    listen 127.0.0.1:" +
           std::to_string(port) + ";\n    root " + dir + "/www;\n  }\n}\n";
}

}  // namespace

int main(int argc, char** argv) {
    std::uint64_t sizeMiB = 1024;
    int rounds = 5;
    std::string host = besideSelf(argv[0], "media_server_host");
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--size-mib") == 0) sizeMiB = std::strtoull(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--host") == 0) host = argv[i + 1];
    }
    const std::uint64_t size = sizeMiB << 20;
    TempDir dir;
    // nginx's worker runs as an unprivileged user: the folder must be readable to it.
    if (dir.path().empty() || ::chmod(dir.path().c_str(), 0755) != 0 ||
        ::mkdir((dir.path() + "/www").c_str(), 0755) != 0)
        return 1;
    const std::string file = dir.path() + "/www/big.bin";
    std::printf("writing a %llu MiB file in %s\n", static_cast<unsigned long long>(sizeMiB),
                dir.path().c_str());
    if (!writePatternFile(file, size)) return 1;

    const std::uint16_t nginxPort = freePort();
    {
        std::ofstream conf(dir.path() + "/nginx.conf");
        conf << nginxConfig(dir.path(), nginxPort);
    }
    Process nginx({"/usr/sbin/nginx", "-p", dir.path() + "/", "-c", dir.path() + "/nginx.conf", "-e",
                   dir.path() + "/error.log"});
    Process oursSendfile({host, file, "sendfile"});
    Process oursReadSend({host, file, "readsend"});
    auto portOf = [](Process& p) {
        auto line = p.readLine(5000);
        return static_cast<std::uint16_t>(line ? std::atoi(line->c_str()) : 0);
    };
    auto server = [](std::string name, std::uint16_t port, pid_t pid, bool sample) {
        Server s;
        s.name = std::move(name);
        s.port = port;
        s.pid = pid;
        s.sample = sample;
        return s;
    };
    std::vector<Server> servers{server("ours (sendfile)", portOf(oursSendfile), oursSendfile.pid(), true),
                                server("nginx", nginxPort, nginx.pid(), false),
                                server("ours (read+send)", portOf(oursReadSend), oursReadSend.pid(), true)};
    if (!waitForListener(nginxPort, 5000) || servers[0].port == 0 || servers[2].port == 0) {
        std::fprintf(stderr, "a server did not start\n");
        return 1;
    }

    for (Server& s : servers) fetch(s.port, "", 0, false);  // page cache and first-use costs
    for (int r = 0; r < rounds; ++r) {
        for (Server& s : servers) {
            std::unique_ptr<RssSampler> sampler;
            if (s.sample) sampler = std::make_unique<RssSampler>(s.pid);
            Fetch f = fetch(s.port, "", 0, r == 0);  // every byte checked in the first round
            if (sampler) s.peakRssKb = std::max(s.peakRssKb, sampler->peakKb());
            s.mismatches += f.mismatches;
            if (!f.ok)
                ++s.failures;
            else
                s.throughput.push_back(static_cast<double>(f.bytes) / (1 << 20) / f.seconds);
        }
    }
    const std::uint64_t tailFirst = size - (1 << 20);
    const std::string tail = std::to_string(tailFirst) + "-";
    for (int r = 0; r < 21; ++r) {
        for (Server& s : servers) {
            Fetch f = fetch(s.port, tail, tailFirst, true);
            s.mismatches += f.mismatches;
            if (!f.ok)
                ++s.failures;
            else
                s.firstByteMs.push_back(f.firstByte * 1000);
        }
    }

    std::printf("\n%-18s %14s %16s %14s %9s %9s\n", "server", "MiB/s (median)", "206 first byte", "peak RSS",
                "wrong", "failed");
    for (Server& s : servers) {
        std::string rss = s.sample ? std::to_string(s.peakRssKb / 1024.0).substr(0, 5) + " MiB" : "-";
        std::printf("%-18s %14.0f %13.3f ms %14s %9zu %9d\n", s.name.c_str(), median(s.throughput),
                    median(s.firstByteMs), rss.c_str(), s.mismatches, s.failures);
    }
    const double nginxRate = median(servers[1].throughput);
    std::printf(
        "\nratio ours/nginx: sendfile %.2f, read+send %.2f (%d rounds, %llu MiB, chunk 20,480,000 bytes)\n",
        median(servers[0].throughput) / nginxRate, median(servers[2].throughput) / nginxRate, rounds,
        static_cast<unsigned long long>(sizeMiB));
    std::printf("peak RSS over the host's life (VmHWM): sendfile %.1f MiB, read+send %.1f MiB\n",
                peakResidentKb(oursSendfile.pid()) / 1024.0, peakResidentKb(oursReadSend.pid()) / 1024.0);
    return 0;
}
