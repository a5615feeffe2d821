#include "server/media_server_state.h"

#include "platform/socket_io.h"
#include "platform/thread.h"

#include <new>

namespace mivuno::server::detail {

Connection::Connection(platform::Socket socket, std::string clientIp)
    : socket_(std::move(socket)), clientIp_(std::move(clientIp)) {}

void Connection::requestStop() {
    if (stop_.exchange(true)) return;
    std::lock_guard<std::mutex> guard(lock_);
    if (inBody_) socket_.shutdownBoth();
}

void Connection::abort() {
    stop_.exchange(true);
    std::lock_guard<std::mutex> guard(lock_);
    socket_.shutdownBoth();
}

bool Connection::beginBody() {
    std::lock_guard<std::mutex> guard(lock_);
    inBody_ = true;
    return !stop_.load();
}

void Connection::finishSending() {
    std::lock_guard<std::mutex> guard(lock_);
    platform::shutdownSending(socket_);
}

void Connection::close() {
    std::lock_guard<std::mutex> guard(lock_);
    socket_.close();
}

bool TransferBuffer::allocate() {
    std::lock_guard<std::mutex> guard(allocateLock_);
    if (!bytes_) bytes_.reset(new (std::nothrow) char[size_]);
    return bytes_ != nullptr;
}

ThreadMark::~ThreadMark() {
    std::lock_guard<std::mutex> guard(shared_.lock);
    --shared_.threads;
    shared_.changed.notify_all();
}

bool startServerThread(ServerShared& shared, std::function<void()> fn) {
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        ++shared.threads;
    }
    if (platform::startDetached(std::move(fn))) return true;
    std::lock_guard<std::mutex> guard(shared.lock);
    --shared.threads;
    shared.changed.notify_all();
    return false;
}

}  // namespace mivuno::server::detail
