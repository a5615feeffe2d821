/*
 * Orders stop requests from other threads against a connection's own progress, and keeps the count
 * and ownership of the server's threads. A stop sets an atomic flag before it takes the
 * connection's lock, so it is noticed between chunks even where no shutdown follows. Threads are
 * started and counted under the shared lock but joined only after its release, because
 * ThreadMark's destructor needs that lock.
 */
#include "server/media_server_state.h"

#include "platform/socket_io.h"

#include <algorithm>
#include <iterator>
#include <new>
#include <system_error>

namespace mivuno::server::detail {

Connection::Connection(platform::Socket socket, std::string clientIp)
    : socket_(std::move(socket)), clientIp_(std::move(clientIp)) {}

void Connection::requestStop() {
    if (stop_.exchange(true)) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Whichever side locks first, the stop is not lost: either inBody_ is already true here, or
    // beginBody later finds stop_ set and returns false.
    if (inBody_) socket_.shutdownBoth();
}

void Connection::abort() {
    // No early return here: an earlier requestStop may have set the flag before the body began and
    // left the socket open.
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
    // A failed allocation leaves bytes_ null, so the next call tries again.
    if (!bytes_) bytes_.reset(new (std::nothrow) char[size_]);
    return bytes_ != nullptr;
}

ThreadMark::~ThreadMark() {
    std::lock_guard<std::mutex> guard(shared_.lock);
    --shared_.threads;
    shared_.changed.notify_all();
}

namespace {

// Joins the threads taken out of a state, outside its lock; one of them may be the calling thread.
void joinAll(std::vector<ServerShared::Started>& threads) {
    for (ServerShared::Started& t : threads) {
        // A thread cannot join itself.
        if (t.thread.get_id() == std::this_thread::get_id())
            t.thread.detach();
        else
            t.thread.join();
    }
}

}  // namespace

bool startServerThread(ServerShared& shared, std::function<void()> fn) {
    std::vector<ServerShared::Started> ended;
    bool started = false;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        auto& all = shared.started;
        // Running threads keep their order in front: running, ended, running becomes running,
        // running, ended, and the last is moved out.
        const auto firstEnded =
            std::stable_partition(all.begin(), all.end(), [](const auto& t) { return !t.ended->load(); });
        std::move(firstEnded, all.end(), std::back_inserter(ended));
        all.erase(firstEnded, all.end());
        auto flag = std::make_shared<std::atomic<bool>>(false);
        try {
            all.push_back({std::thread([fn = std::move(fn), flag] {
                               try {
                                   fn();
                               } catch (...) {
                                   // An exception that escapes a server thread's work ends that thread only.
                               }
                               flag->store(true);
                           }),
                           flag});
            // The lock is still held, so a ThreadMark inside fn cannot lower the count before this
            // raises it.
            ++shared.threads;
            started = true;
        } catch (const std::system_error&) {
        }
    }
    joinAll(ended);
    return started;
}

void joinServerThreads(ServerShared& shared) {
    // Repeats because a thread being joined may have started another meanwhile.
    for (;;) {
        std::vector<ServerShared::Started> all;
        {
            std::lock_guard<std::mutex> guard(shared.lock);
            all.swap(shared.started);
        }
        if (all.empty()) return;
        joinAll(all);
    }
}

}  // namespace mivuno::server::detail
