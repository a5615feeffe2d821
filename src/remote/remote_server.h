// The remote page's own small HTTP/1.1 server: it listens on the addresses it is given (never on every
// address unless "0.0.0.0" is one of them), serves the page and its API over a Backend, and streams the
// state as server-sent events. One thread accepts; each connection is served on a thread of its own, up to a
// bound; stop() ends them all (a flag, the shutdown of every socket, the join). The token is required on
// every request (request_handler.h).
#pragma once

#include "remote/backend.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mivuno::remote {

struct RemoteServerOptions {
    std::vector<std::string> addresses;  // dotted IPv4 addresses to listen on
    std::uint16_t port = 0;              // 0: one the system picks (the same one on every address)
    std::string token;                   // loadOrMakeToken (remote_token.h)
    std::string mediaFolder;             // the folder the page's files are pushed from; empty: none
    std::size_t maxConnections = 32;     // past it, a new connection is closed at once
    std::size_t maxPerPeer = 12;         // the same from one address, so that one host cannot take them all
    std::size_t maxSubscribers = 8;      // event streams at once; past it 503
    int requestTimeoutMs = 10'000;       // for a whole request to arrive (from the connection's start or the
                                         // previous answer); past it 408 and the close
    double ratePerSecond = 20;           // per peer address; past it 429
    double rateBurst = 20;
};

class RemoteServer {
  public:
    // The backend must outlive the server (or its stop()).
    RemoteServer(Backend& backend, RemoteServerOptions options);
    ~RemoteServer();
    RemoteServer(const RemoteServer&) = delete;
    RemoteServer& operator=(const RemoteServer&) = delete;

    // Listens on each address it can and starts the threads; false (nothing runs) when none listens, the
    // token is empty, or it was started before (a server runs once: make a new one to listen again).
    bool start();
    // Ends every thread and closes every socket before it returns. Safe to call more than once.
    void stop();

    // The port it listens on; 0 before start.
    std::uint16_t port() const;
    // The addresses it listens on.
    std::vector<std::string> listening() const;

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// One server-sent event: "event: NAME\ndata: DATA\n\n" (data must hold no line break; JSON from
// api_json.h holds none).
std::string serverSentEvent(std::string_view name, std::string_view data);

}  // namespace mivuno::remote
