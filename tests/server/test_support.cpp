/*
 * Gives the server tests their data, their client and their child processes. File content is
 * computed from the byte offset, so a test can work out the bytes of any range without reading the
 * file. Raw requests go over a loopback socket and the answer comes back as one string, to be
 * split into header and body. Failures are returned as values, such as an empty string or port 0,
 * so the tests must check them.
 */
#include "test_support.h"

#include "platform/net.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace server_test {

using namespace mivuno::platform;

// The top byte of the wrapped product is mixed with the low byte of the offset: offset 1 gives
// 0x9E ^ 0x01 = 0x9F.
char patternByte(std::uint64_t offset) {
    std::uint64_t x = offset * 0x9E3779B97F4A7C15ull;
    return static_cast<char>((x >> 56) ^ (offset & 0xFF));
}

std::string patternBytes(std::uint64_t offset, std::size_t count) {
    std::string out(count, '\0');
    for (std::size_t i = 0; i < count; ++i) out[i] = patternByte(offset + i);
    return out;
}

bool writePatternFile(const std::string& path, std::uint64_t size) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    constexpr std::size_t kBlock = 1 << 20;
    // The last block is cut to what remains: 3,000,000 bytes are written as 1,048,576 twice, then
    // 902,848.
    for (std::uint64_t at = 0; at < size && f; at += kBlock) {
        std::string block =
            patternBytes(at, static_cast<std::size_t>(std::min<std::uint64_t>(kBlock, size - at)));
        f.write(block.data(), static_cast<std::streamsize>(block.size()));
    }
    return static_cast<bool>(f);
}

bool writeFile(const std::string& path, const std::string& data) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(data.data(), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(f);
}

std::string readFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

std::string exchange(std::uint16_t port, const std::vector<std::string>& pieces, int pauseMs, int timeoutMs) {
    IgnoreSigpipe ignoreSigpipe;
    Socket socket = tcpSocket();
    if (!connectTo(socket, "127.0.0.1", port, 2000)) return {};
    // Without this, small pieces could be held back and merged, and the server would not see them
    // arrive separately.
    int one = 1;
    ::setsockopt(socket.fd(), IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0 && pauseMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(pauseMs));
        sendAll(socket, pieces[i]);
    }
    std::string received;
    char buf[65536];
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        // The time left is recomputed each round, so a peer that trickles bytes cannot stretch the
        // total.
        int left = timeoutMs - msSince(start);
        if (left <= 0) break;
        pollfd p{socket.fd(), POLLIN, 0};
        if (::poll(&p, 1, left) <= 0) break;
        IoResult r = receiveSome(socket, buf, sizeof buf);
        if (!r.ok()) break;
        received.append(buf, r.bytes);
    }
    return received;
}

Answer splitAnswer(const std::string& raw) {
    std::size_t end = raw.find("\r\n\r\n");
    if (end == std::string::npos) return {raw, {}};
    return {raw.substr(0, end + 4), raw.substr(end + 4)};
}

RunResult run(const std::vector<std::string>& argv, int timeoutMs) {
    Child child(argv);
    RunResult result;
    if (!child.started()) return result;
    const auto start = std::chrono::steady_clock::now();
    // Output is read before the wait, since a child blocked on a full pipe would never exit. Both
    // steps share one time limit.
    result.output = child.readAll(timeoutMs);
    int left = timeoutMs - msSince(start);
    result.status = child.wait(left > 0 ? left : 0);
    return result;
}

RunningServer::RunningServer(const mivuno::server::MediaServerOptions& options) : state(options) {
    if (mivuno::server::startMediaServer(state) == 0) port = mivuno::server::mediaServerPort(state, 2000);
}

bool RunningServer::stop() {
    mivuno::server::shutdownMediaServer(state);
    return mivuno::server::waitForIdle(state, 5000);
}

std::optional<std::string> numberBetween(const std::string& line, const std::string& prefix,
                                         const std::string& suffix) {
    // The size check comes first, so the subtractions below cannot wrap and at least one character
    // lies between prefix and suffix.
    if (line.size() <= prefix.size() + suffix.size() || line.compare(0, prefix.size(), prefix) != 0 ||
        line.compare(line.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::nullopt;
    std::string digits = line.substr(prefix.size(), line.size() - prefix.size() - suffix.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return digits;
}

}  // namespace server_test
