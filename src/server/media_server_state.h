// Inside the media server: the record shared by the window's calls, the listener and the handlers, the
// per-connection transfer token, the transfer buffer, and the two thread procedures.
#pragma once

#include "platform/net.h"
#include "platform/stop_signal.h"
#include "server/media_server.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mivuno::server::detail {

// One accepted connection and the token through which a newer connection stops its transfer. The handler does
// its I/O on socket() without the lock; the lock only orders close against shutdowns from other threads, so a
// shutdown never reaches a descriptor number that has been closed and reused.
class Connection {
  public:
    Connection(platform::Socket socket, std::string clientIp);
    // For the handler's own I/O only (other threads use requestStop and abort).
    platform::Socket& socket() { return socket_; }
    const std::string& clientIp() const { return clientIp_; }

    // Another thread asks the transfer to stop. A transfer that is sending its body is interrupted at once
    // (its socket is shut down); a handler that has not begun its body answers its request and sends no body.
    void requestStop();
    // Another thread ends the connection whatever it is doing (the server is going away).
    void abort();
    bool stopRequested() const { return stop_.load(); }

    // The handler begins sending the body; false when a stop is already pending.
    bool beginBody();
    // The handler shuts down its own sending side (the peer sees the end of the answer).
    void finishSending();
    // The handler closes the connection; later stop requests find nothing to shut down.
    void close();

  private:
    std::mutex lock_;
    platform::Socket socket_;
    std::string clientIp_;
    bool inBody_ = false;
    std::atomic<bool> stop_{false};
};

// The buffer of the read-and-send transfer: one per listener, shared by its handlers, used by one chunk at a
// time. Allocated at the listener's start (or on first use) and freed with the last handler that holds it.
class TransferBuffer {
  public:
    explicit TransferBuffer(std::size_t size) : size_(size) {}
    // Allocates the bytes if that has not happened yet; false when memory is short.
    bool allocate();
    std::mutex& lock() { return lock_; }
    char* bytes() { return bytes_.get(); }
    std::size_t size() const { return size_; }

  private:
    std::mutex lock_;
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

struct Listener {
    enum class Phase { starting, listening, failed, ended };
    // Requested by stopMediaServer; it shuts down the socket while the listener thread watches it, which
    // wakes a waiting accept.
    platform::StopSignal stop;
    // Set and closed only under ServerShared::lock; the listener thread accepts on it unlocked.
    platform::Socket socket;
    Phase phase = Phase::starting;  // under ServerShared::lock
    std::uint16_t port = 0;         // under ServerShared::lock
    std::shared_ptr<TransferBuffer> buffer;
};

struct ServerShared {
    explicit ServerShared(const MediaServerOptions& o) : options(o) {}
    const MediaServerOptions options;

    std::mutex lock;
    std::condition_variable changed;  // a listener's phase or the count of threads changed
    std::string ansiPath;
    std::string nativePath;
    std::shared_ptr<Listener> listener;           // the most recently started; none while stopped
    std::shared_ptr<Connection> newest;           // the most recently accepted connection, of any listener
    std::vector<std::weak_ptr<Connection>> open;  // every connection that may still be open
    int threads = 0;                              // listener and handler threads that have not ended
};

// Counts a thread of the server from before its start to its very end, so waitForIdle can see it.
class ThreadMark {
  public:
    explicit ThreadMark(ServerShared& shared) : shared_(shared) {}
    ~ThreadMark();
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;

  private:
    ServerShared& shared_;
};

// Runs fn on a new thread counted in shared.threads; false (and nothing counted) when it could not start.
bool startServerThread(ServerShared& shared, std::function<void()> fn);

// The listener's thread procedure: sets up, then accepts until stopped. 1 when it could not set up.
int mediaServerThread(std::shared_ptr<ServerShared> shared, std::shared_ptr<Listener> listener);

// A handler's thread procedure: answers one request on its connection. 0 after a transfer, -1 otherwise.
int serveConnection(std::shared_ptr<ServerShared> shared, std::shared_ptr<TransferBuffer> buffer,
                    std::shared_ptr<Connection> connection);

}  // namespace mivuno::server::detail
