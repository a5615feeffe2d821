/*
 * Sets a stop flag and shuts down the registered sockets under a lock.
 */
#include "platform/stop_signal.h"

#include <algorithm>

namespace mivuno::platform {

void StopSignal::request() {
    if (stop_.exchange(true)) return;
    std::lock_guard<std::mutex> hold(lock_);
    for (const platform::Socket* socket : sockets_) socket->shutdownBoth();
}

StopSignal::Watch::Watch(StopSignal& signal, const platform::Socket& socket)
    : signal_(signal), socket_(socket) {
    std::lock_guard<std::mutex> hold(signal_.lock_);
    signal_.sockets_.push_back(&socket_);
    // request sets the flag before it takes the lock, so a socket added after its loop has run
    // sees the flag here.
    if (signal_.stop_.load()) socket_.shutdownBoth();
}

StopSignal::Watch::~Watch() {
    std::lock_guard<std::mutex> hold(signal_.lock_);
    auto& list = signal_.sockets_;
    list.erase(std::find(list.begin(), list.end(), &socket_));
}

}  // namespace mivuno::platform
