/*
 * Serves loopback connections one after another on a background thread, handing each to the test's
 * script. Received bytes gather in a buffer per connection until a header is complete; the request
 * then joins the list the test thread copies out under lock_. The destructor sets stopping_, shuts
 * the sockets down and joins the thread.
 */
#include "scripted_peer.h"

#include "platform/socket_io.h"

#include <chrono>

namespace mivuno::http::testing {

constexpr int kPeerWaitMs = 3000;

std::optional<std::string> PeerConnection::readRequest() {
    char buffer[4096];
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPeerWaitMs);
    while (pending_.find("\r\n\r\n") == std::string::npos) {
        // The deadline covers the whole header, not each read: after 2900 ms of slow pieces the
        // next wait gets at most 100 ms.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || peer_.stopping_.load()) return std::nullopt;
        if (platform::waitReadable(socket_, static_cast<int>(left.count())) != platform::WaitStatus::ready)
            return std::nullopt;
        const platform::IoResult got = platform::receiveSome(socket_, buffer, sizeof buffer);
        if (!got.ok()) return std::nullopt;
        pending_.append(buffer, got.bytes);
    }
    const std::size_t end = pending_.find("\r\n\r\n") + 4;
    std::string request = pending_.substr(0, end);
    // Bytes past the empty line stay in pending_ for the next call, so two headers that arrive
    // together come out as two requests.
    pending_.erase(0, end);
    std::lock_guard<std::mutex> hold(peer_.lock_);
    peer_.requests_.push_back(request);
    return request;
}

void PeerConnection::send(std::string_view bytes) {
    platform::sendAllWithin(socket_, bytes, kPeerWaitMs);
}

void PeerConnection::pause(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

ScriptedPeer::ScriptedPeer(Script script) : script_(std::move(script)) {
    platform::SocketLibrary library;
    listener_ = platform::tcpSocket();
    if (platform::bindTo(listener_, "127.0.0.1", 0) && platform::listenOn(listener_, 8))
        port_ = platform::localPort(listener_);
    thread_ = std::thread([this] { serve(); });
}

ScriptedPeer::~ScriptedPeer() {
    stopping_.exchange(true);
    {
        std::lock_guard<std::mutex> hold(lock_);
        listener_.shutdownBoth();
        if (current_) current_->shutdownBoth();
    }
    thread_.join();
}

std::vector<std::string> ScriptedPeer::requests() {
    std::lock_guard<std::mutex> hold(lock_);
    return requests_;
}

int ScriptedPeer::connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
}

void ScriptedPeer::serve() {
    while (!stopping_.load()) {
        platform::Socket socket = platform::acceptFrom(listener_);
        if (!socket.valid()) return;  // the listener was shut down
        int index;
        {
            std::lock_guard<std::mutex> hold(lock_);
            index = ++connections_;
            current_ = &socket;
            // If the destructor held lock_ before current_ was set, it found no connection to shut
            // down; stopping_ was already true by then, so this check does it.
            if (stopping_.load()) socket.shutdownBoth();
        }
        PeerConnection connection(*this, socket, index);
        script_(connection);
        std::lock_guard<std::mutex> hold(lock_);
        // Cleared under lock_ before socket is destroyed at the end of the loop body, so the
        // destructor cannot reach a dead object.
        current_ = nullptr;
    }
}

}  // namespace mivuno::http::testing
