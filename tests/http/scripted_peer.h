// A loopback peer for the exchange tests: a listener on 127.0.0.1 and a thread that serves its connections
// one at a time, each by the script the test gives (read a request, send pieces, close ...), recording every
// request that arrived. No wait of its own lasts longer than 3 s.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::http::testing {

class ScriptedPeer;

// What a script sees of the connection it serves.
class PeerConnection {
  public:
    PeerConnection(ScriptedPeer& peer, platform::Socket& socket, int index)
        : peer_(peer), socket_(socket), index_(index) {}
    int index() const { return index_; }  // 1 for the first accepted connection
    // The next request header (through its empty line), recorded; nullopt when the client closed first or
    // nothing came within 3 s.
    std::optional<std::string> readRequest();
    void send(std::string_view bytes);
    void pause(int ms);

  private:
    ScriptedPeer& peer_;
    platform::Socket& socket_;
    int index_;
    std::string pending_;
};

// Returning ends the connection (the peer closes it).
using Script = std::function<void(PeerConnection&)>;

class ScriptedPeer {
  public:
    explicit ScriptedPeer(Script script);
    ~ScriptedPeer();
    std::uint16_t port() const { return port_; }
    std::vector<std::string> requests();
    int connections();

  private:
    friend class PeerConnection;
    void serve();

    Script script_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;  // guards requests_, connections_ and current_
    std::vector<std::string> requests_;
    int connections_ = 0;
    platform::Socket* current_ = nullptr;
    std::thread thread_;
};

}  // namespace mivuno::http::testing
