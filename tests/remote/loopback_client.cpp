/*
 * Drives one TCP connection through blocking calls, each bounded by a time. The constructor
 * connects, send writes raw bytes, and the reads append to received_, which is never emptied, so a
 * search also sees earlier replies. A failed receive sets closed_, after which reads return at
 * once. fetch chains these steps for a single exchange, and statusOf and bodyOf cut its reply
 * apart.
 */
#include "loopback_client.h"

#include "platform/deadline.h"
#include "platform/socket_io.h"

#include <chrono>

namespace mivuno::remote::testing {

LoopbackClient::LoopbackClient(std::uint16_t port, const std::string& from) {
    platform::Socket socket = platform::tcpSocket();
    // Local port 0 lets the system choose. socket_ is filled only when both steps succeed, which
    // connected() then reports.
    if (platform::bindTo(socket, from, 0) && platform::connectTo(socket, "127.0.0.1", port, 2000))
        socket_ = std::move(socket);
}

bool LoopbackClient::send(std::string_view bytes) {
    return platform::sendAllWithin(socket_, bytes, 2000).ok();
}

const std::string& LoopbackClient::readUntil(std::string_view text, int timeoutMs) {
    // Fixed once, so a reply trickling in cannot stretch the wait.
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    char buffer[4096];
    while (!closed_ && received_.find(text) == std::string::npos) {
        if (platform::waitReadable(socket_, platform::msLeft(until)) != platform::WaitStatus::ready) break;
        const platform::IoResult got = platform::receiveSome(socket_, buffer, sizeof buffer);
        if (!got.ok()) {
            closed_ = true;
            break;
        }
        received_.append(buffer, got.bytes);
    }
    return received_;
}

bool LoopbackClient::readToClose(int timeoutMs) {
    // No text of a reply holds a zero byte: this reads to the close or the time.
    readUntil(std::string_view("\0", 1), timeoutMs);
    return closed_;
}

std::string fetch(std::uint16_t port, std::string_view request, int timeoutMs) {
    LoopbackClient client(port);
    if (!client.connected() || !client.send(request)) return {};
    client.readToClose(timeoutMs);
    return client.received();
}

int statusOf(std::string_view reply) {
    // The shortest text with a code has 12 characters: in "HTTP/1.1 403" the space is at 8 and the
    // code at 9 to 11.
    if (reply.size() < 12 || reply.substr(0, 5) != "HTTP/") return 0;
    const std::size_t space = reply.find(' ');
    if (space == std::string_view::npos || space + 4 > reply.size()) return 0;
    return std::stoi(std::string(reply.substr(space + 1, 3)));
}

std::string bodyOf(std::string_view reply) {
    const std::size_t end = reply.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string() : std::string(reply.substr(end + 4));
}

}  // namespace mivuno::remote::testing
