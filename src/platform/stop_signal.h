// Stopping work from another thread: an atomic flag plus a shutdown of every socket a worker is waiting on,
// so that a blocked receive, send or connect returns at once. Discovery threads and the media server share
// it.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace mivuno::platform {

class StopSignal {
  public:
    bool requested() const { return stop_.load(); }
    // The first call shuts down every watched socket; later calls do nothing.
    void request();

    // Keeps socket watched while it lives; destroy it before the socket is closed. A socket watched after the
    // stop was requested is shut down at once.
    class Watch {
      public:
        Watch(StopSignal& signal, const platform::Socket& socket);
        ~Watch();
        Watch(const Watch&) = delete;
        Watch& operator=(const Watch&) = delete;

      private:
        StopSignal& signal_;
        const platform::Socket& socket_;
    };

  private:
    std::atomic<bool> stop_{false};
    std::mutex lock_;  // guards sockets_ and orders a shutdown before the socket's close
    std::vector<const platform::Socket*> sockets_;
};

}  // namespace mivuno::platform
