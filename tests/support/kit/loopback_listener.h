// The accept loop of a loopback TCP peer: a listener on 127.0.0.1 and one thread of its own that serves the
// connections it accepts one at a time, each by the derived class's serveConnection. stop() ends the thread
// by an atomic flag and a shutdown of the sockets it may wait on; what the derived class recorded is final
// after it. The scripted server and the cast tests' fakes are built on it.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

namespace mivuno::testkit {

class LoopbackListener {
  public:
    virtual ~LoopbackListener() = default;
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // 0 when the listener could not be set up.
    std::uint16_t port() const { return port_; }
    void stop();
    int connections();
    // Waits (at most timeoutMs) until at least count connections have been accepted; false on time-out.
    bool waitForConnections(int count, int timeoutMs);
    // Waits (at most timeoutMs) until at least count connections have been served and closed; false on
    // time-out.
    bool waitForClosed(int count, int timeoutMs);

  protected:
    // Listens on 127.0.0.1:port (0: an ephemeral port). receiveBuffer > 0 gives accepted connections that
    // small a receive buffer (bytes); every accepted connection waits at most patienceMs for a byte.
    LoopbackListener(std::uint16_t port, int receiveBuffer, int patienceMs);
    // Starts the thread: the last step of a derived constructor. A derived destructor calls stop() first.
    void start();
    // Serves one connection (index 1 for the first accepted); false to stop listening afterwards.
    virtual bool serveConnection(platform::Socket& connection, int index) = 0;

    std::atomic<bool> stopping_{false};
    std::mutex lock_;  // guards what the derived class records, and the sockets stop() touches
    // Told (under lock_) when a connection is accepted or closed, when stop() begins, and by the derived
    // class when it records something, so that waits on any of these wake at once.
    std::condition_variable changed_;

  private:
    void serveLoop();

    platform::Socket listener_;
    std::uint16_t port_ = 0;
    int patienceMs_;
    int connections_ = 0;
    int closed_ = 0;
    platform::Socket* current_ = nullptr;  // the connection being served, for stop()
    std::thread thread_;
};

}  // namespace mivuno::testkit
