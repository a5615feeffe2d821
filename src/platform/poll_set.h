// Waiting on many sockets at once: one thread watches a set of sockets for reading or writing and learns
// which are ready, so that it can serve many connections without a thread for each.
#pragma once

#include "platform/net.h"

#include <cstddef>
#include <memory>

namespace mivuno::platform {

class PollSet {
  public:
    PollSet();
    ~PollSet();
    PollSet(const PollSet&) = delete;
    PollSet& operator=(const PollSet&) = delete;

    // Empties the set (its storage is kept for the next round).
    void clear();
    // Watches socket (which must stay open until the next clear) for bytes to read and/or room to write;
    // returns its index in the set.
    std::size_t add(const Socket& socket, bool read, bool write);
    std::size_t size() const;

    enum class WaitStatus { ready, timeout, error };
    // Waits until at least one socket of the set is ready or timeoutMs has passed (timeoutMs < 0 waits
    // without limit); a signal does not end the wait early. An empty set just waits.
    WaitStatus wait(int timeoutMs);

    // After a wait that returned ready: what the socket at index is ready for. readable() is also true when
    // the peer has closed or reset the connection (a read then returns at once), and for a listening socket
    // when a connection waits to be accepted or the socket has been shut down.
    bool readable(std::size_t index) const;
    bool writable(std::size_t index) const;
    // The peer has closed or reset the connection, or the socket has failed.
    bool failed(std::size_t index) const;

  private:
    struct Fds;
    std::unique_ptr<Fds> fds_;
};

}  // namespace mivuno::platform
