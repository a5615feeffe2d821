/*
 * Accepts loopback connections on one thread and hands them in turn to serveConnection, until that
 * returns false or stop() is called. The serving thread publishes its current socket under lock_,
 * which lets stop() shut it down from another thread and so wake a blocked read. The same lock
 * guards the two counters behind the timed waits.
 */
#include "loopback_listener.h"

#include <chrono>

namespace mivuno::testkit {

LoopbackListener::LoopbackListener(std::uint16_t port, int receiveBuffer, int patienceMs)
    : patienceMs_(patienceMs) {
    platform::IgnoreSigpipe ignoreSigpipe;
    listener_ = platform::tcpSocket();
    platform::setReuseAddress(listener_);
    if (receiveBuffer > 0)  // inherited by the accepted connections
        platform::raiseReceiveBuffer(listener_, receiveBuffer);
    // On failure port_ stays 0, and serveLoop then returns at once.
    if (platform::bindTo(listener_, "127.0.0.1", port) && platform::listenOn(listener_, 8))
        port_ = platform::localPort(listener_);
}

void LoopbackListener::start() {
    thread_ = std::thread([this] { serveLoop(); });
}

void LoopbackListener::stop() {
    // The exchange lets just the first call do the shutdown; a repeated call goes straight to the
    // join.
    if (!stopping_.exchange(true)) {
        std::lock_guard<std::mutex> hold(lock_);
        listener_.shutdownBoth();
        if (current_) current_->shutdownBoth();
        changed_.notify_all();
    }
    // Joined after lock_ is released, because serveLoop needs the lock to finish its connection.
    if (thread_.joinable()) thread_.join();
}

int LoopbackListener::connections() {
    std::lock_guard<std::mutex> hold(lock_);
    return connections_;
}

bool LoopbackListener::waitForConnections(int count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return connections_ >= count; });
}

bool LoopbackListener::waitForClosed(int count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs), [&] { return closed_ >= count; });
}

void LoopbackListener::serveLoop() {
    if (port_ == 0) return;
    while (!stopping_.load()) {
        platform::Socket connection = platform::acceptFrom(listener_);
        if (!connection.valid()) return;  // the listener was shut down
        int index;
        {
            std::lock_guard<std::mutex> hold(lock_);
            index = ++connections_;
            current_ = &connection;
            // stop() may have run between the accept and this lock, when current_ was still null,
            // so the connection is shut down here instead.
            if (stopping_.load()) connection.shutdownBoth();
            changed_.notify_all();
        }
        platform::setReceiveTimeout(connection, patienceMs_);
        // A connection accepted as stop() began is not served.
        const bool again = stopping_.load() || serveConnection(connection, index);
        std::lock_guard<std::mutex> hold(lock_);
        // Cleared under the same lock as the close, so stop() cannot reach a socket that is closed
        // or gone.
        current_ = nullptr;
        connection.close();
        ++closed_;
        changed_.notify_all();
        if (!again) {
            listener_.close();
            return;
        }
    }
}

}  // namespace mivuno::testkit
