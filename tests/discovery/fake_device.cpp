/*
 * Plays an HTTP device from one thread that accepts a connection, serves it to its end and only
 * then accepts the next. Received bytes are cut into requests, each recorded before it is answered
 * as the behaviour asks. The recorded requests, the connection count and the pointer to the
 * current connection are shared with the test's thread under one lock. Destruction raises the stop
 * flag, shuts the sockets down to wake blocked calls, then joins.
 */
#include "fake_device.h"

#include <chrono>
#include <cstdio>

namespace mivuno::discovery::testing {
namespace {

// body in chunks of at most 1000 bytes, each size line with an extension, and one trailer field.
std::string chunked(const std::string& body) {
    std::string out;
    // 2500 bytes give pieces of 3E8, 3E8 and 1F4 (hex for 1000, 1000 and 500), numbered 0 to 2. An
    // empty body gives the closing zero chunk and trailer alone.
    for (std::size_t at = 0; at < body.size(); at += 1000) {
        const std::string part = body.substr(at, 1000);
        char size[32];
        std::snprintf(size, sizeof size, "%zX;piece=%zu\r\n", part.size(), at / 1000);
        out.append(size).append(part).append("\r\n");
    }
    return out + "0\r\nX-Checksum: none\r\n\r\n";
}

}  // namespace

FakeDevice::FakeDevice(FakeDeviceBehaviour behaviour, std::uint16_t port) : behaviour_(std::move(behaviour)) {
    listener_ = platform::tcpSocket();
    platform::setReuseAddress(listener_);
    // The port is read back because binding to 0 lets the system choose it. This happens before
    // the thread starts, so port() needs no lock; on failure it stays 0.
    if (platform::bindTo(listener_, "127.0.0.1", port) && platform::listenOn(listener_, 8))
        port_ = platform::localPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

FakeDevice::~FakeDevice() {
    stopping_.exchange(true);
    {
        std::lock_guard<std::mutex> hold(lock_);
        listener_.shutdownBoth();
        if (current_) current_->shutdownBoth();
    }
    // Joined with the lock released: serve() takes it to clear current_ and would otherwise wait
    // forever.
    thread_.join();
}

std::vector<std::string> FakeDevice::requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

int FakeDevice::connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
}

void FakeDevice::serve() {
    while (!stopping_.load()) {
        platform::Socket connection = platform::acceptFrom(listener_);
        if (!connection.valid()) return;
        {
            std::lock_guard<std::mutex> hold(lock_);
            ++connections_;
            current_ = &connection;
            // Covers a destructor that ran between the accept and this block: it found no current_
            // to shut down, so the connection is shut down here instead.
            if (stopping_.load()) connection.shutdownBoth();
        }
        serveConnection(connection);
        std::lock_guard<std::mutex> hold(lock_);
        // Cleared before connection, a local of this loop, goes out of scope, so the destructor
        // can't follow a dangling pointer.
        current_ = nullptr;
    }
}

void FakeDevice::serveConnection(platform::Socket& connection) {
    std::string pending;
    char buffer[4096];
    while (!stopping_.load()) {
        // Requests already in pending are served before more is received, so several in one read,
        // or one spread over many, both work.
        const std::size_t end = pending.find("\r\n\r\n");
        if (end == std::string::npos) {
            const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
            if (!got.ok()) return;
            pending.append(buffer, got.bytes);
            continue;
        }
        const std::string request = pending.substr(0, end + 4);
        pending.erase(0, end + 4);
        {
            std::lock_guard<std::mutex> hold(lock_);
            requests_.push_back(request);
        }
        if (behaviour_.silent) continue;
        // The path lies between the first two spaces: in "GET /icon.png HTTP/1.1" it starts at 4
        // and is 9 characters long.
        const std::size_t pathStart = request.find(' ') + 1;
        reply(connection, request.substr(pathStart, request.find(' ', pathStart) - pathStart));
        if (behaviour_.closeAfterReply) return;
    }
}

void FakeDevice::reply(platform::Socket& connection, const std::string& path) {
    if (path == "/icon.png" && behaviour_.iconHeaderNeverEnds) {
        // No line end follows the filler, so the client can't find the header's end.
        const std::string endless = "HTTP/1.1 200 OK\r\nX-Filler: " + std::string(20000, 'f');
        platform::sendAll(connection, endless);
        return;
    }
    const bool known = path == "/description.xml" || path == "/icon.png";
    const std::string body = path == "/description.xml" ? behaviour_.description
                             : path == "/icon.png"      ? behaviour_.icon
                                                        : "";
    // Applies to the header alone; chunked() keeps CRLF in its size lines and trailer.
    const char* eol = behaviour_.bareLf ? "\n" : "\r\n";
    std::string head = !known                       ? "HTTP/1.1 404 Not Found"
                       : path == "/description.xml" ? "HTTP/1.1 " + behaviour_.descriptionStatus
                                                    : "HTTP/1.1 200 OK";
    head += eol;
    if (behaviour_.chunked)
        head += std::string("TRANSFER-ENCODING: chunked") + eol;
    else
        head += "CONTENT-LENGTH: " + std::to_string(body.size()) + eol;
    if (behaviour_.closeAfterReply) head += std::string("CONNECTION: close") + eol;
    head += eol;
    const std::string bodyBytes = behaviour_.chunked ? chunked(body) : body;
    if (behaviour_.splitReply) {
        platform::sendAll(connection, head);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        platform::sendAll(connection, bodyBytes);
    } else {
        platform::sendAll(connection, head + bodyBytes);
    }
}

}  // namespace mivuno::discovery::testing
