/*
 * Gives benchmark programs a test file whose content can be recomputed from any offset, figures on
 * a running process, and loopback sockets with timing helpers. The writer and the checker share
 * patternByte, so a range received from a server is verified without reading the file back.
 * Process figures are read afresh from /proc on each call, and nothing is kept between calls.
 * Waiting for a server is repeated connecting, timed by the same clock that callers use for their
 * measurements.
 */
#include "bench_support.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace bench {

std::size_t patternMismatches(const char* data, std::size_t n, std::uint64_t offset) {
    std::size_t wrong = 0;
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<std::uint8_t>(data[i]) != patternByte(offset + i)) ++wrong;
    return wrong;
}

bool writePatternFile(const std::string& path, std::uint64_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    std::vector<char> block(1 << 20);
    for (std::uint64_t at = 0; at < size && f; at += block.size()) {
        // The last block may be partial: for a size of 2.5 MiB the writes are 1 MiB, 1 MiB and 0.5
        // MiB.
        std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), size - at));
        for (std::size_t i = 0; i < n; ++i) block[i] = static_cast<char>(patternByte(at + i));
        f.write(block.data(), static_cast<std::streamsize>(n));
    }
    return static_cast<bool>(f);
}

namespace {

// Matches the name with its colon at the start of a line; strtol then skips the padding and stops
// before the unit.
long statusField(pid_t pid, const char* field) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(f, line))
        if (line.rfind(key, 0) == 0) return std::strtol(line.c_str() + key.size(), nullptr, 10);
    return -1;
}

}  // namespace

long residentKb(pid_t pid) {
    return statusField(pid, "VmRSS");
}
long peakResidentKb(pid_t pid) {
    return statusField(pid, "VmHWM");
}

long openDescriptors(pid_t pid) {
    std::error_code ec;
    long n = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec))
        ++n;
    // An error part way through the walk also gives -1, so a partial count is not returned.
    return ec ? -1 : n;
}

int connectLoopback(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

std::uint16_t freePort() {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    // sin_port stays 0, so the kernel picks the port and getsockname reads it back; a failure
    // returns 0.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    std::uint16_t port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

bool waitForListener(std::uint16_t port, int timeoutMs) {
    const double end = nowSeconds() + timeoutMs / 1000.0;
    while (nowSeconds() < end) {
        // The probe is a real connection, which the server sees opened and closed at once.
        int fd = connectLoopback(port);
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

std::string besideSelf(const char* argv0, const std::string& program) {
    std::string self = argv0;
    std::size_t slash = self.rfind('/');
    // "out/bench" gives "out/" plus the program; a bare "bench" gives "./" plus it.
    return (slash == std::string::npos ? std::string(".") : self.substr(0, slash)) + "/" + program;
}

double nowSeconds() {
    // The steady clock ignores changes to the system time; only differences between two readings
    // have meaning.
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Sorts its own copy: {4, 1, 3, 2} gives (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
