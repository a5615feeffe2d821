// One loopback TCP peer for the network tests: it listens on 127.0.0.1, follows a script on each connection
// it accepts (read a request, answer these bytes, pause, close, stay silent ...) and records what arrived. It
// stands in for a renderer, a receiver or a device: the test writes the peer's bytes literally and reads back
// the client's requests.
//
//   ScriptedServer renderer({Script().answer(okReply).answer(okReply).answer(okReply)});
//   ... run the client against renderer.port() ...
//   renderer.stop();
//   EXPECT_EQ(renderer.received()[0].bytes, expectedStopRequest);
//
// Connections are served one at a time on one thread of the server's own; connection k follows scripts[k],
// and every connection after the last script follows the last one again. When a script's steps are done the
// connection is closed. No step waits longer than Options::patienceMs for a byte, so a client that stays
// quiet cannot hold a test. stop() (also run by the destructor) ends the thread by an atomic flag and a
// shutdown of the sockets it may wait on; the record is final after it.
#pragma once

#include "loopback_listener.h"
#include "platform/net.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::testkit {

class Script {
  public:
    // Waits for one whole request: its head through the empty line, then as many body bytes as its
    // Content-Length says (any case of the name). Recorded as one entry. A head larger than 64 KiB, a client
    // that closes or one quiet for patienceMs ends the connection.
    Script& readRequest();
    // Sends the bytes (all of them, or ends the connection when the client has gone).
    Script& send(std::string bytes);
    // readRequest() then send(bytes).
    Script& answer(std::string bytes);
    // readRequest() then sends what reply makes of that request (head and body): a peer whose answer
    // depends on what was asked, or on what came before. reply runs on the server's thread.
    Script& respond(std::function<std::string(const std::string& request)> reply);
    // The bytes in pieces of pieceSize, pauseMs between them (a reply that comes slowly or in segments).
    Script& sendInPieces(const std::string& bytes, std::size_t pieceSize, int pauseMs);
    Script& pause(int ms);
    // Closes the connection now; the steps after it are not run. send(part of a reply) then close() is a
    // peer that closes in the middle of its reply.
    Script& close();
    // Reads requests and records them, never answers, until the client closes (or patienceMs, or stop()).
    Script& silent();
    // Records every byte until the client closes its sending side (a half-close), as one entry whose
    // peerClosed says whether the close came.
    Script& readToEnd();
    // Neither reads nor answers: holds the connection until stop() (at most patienceMs). With
    // Options::receiveBuffer small, the client's sends soon block.
    Script& hold();
    // Stops listening when this connection is over, however it ends (the step may stand anywhere in the
    // script): later connection attempts are refused.
    Script& stopListening();

    enum class Kind { readRequest, send, respond, pause, close, silent, readToEnd, hold, stopListening };
    struct Step {
        Kind kind;
        std::string bytes;
        int ms = 0;
        std::function<std::string(const std::string&)> reply = {};  // respond only
    };
    const std::vector<Step>& steps() const { return steps_; }

  private:
    std::vector<Step> steps_;
};

struct Received {
    int connection = 0;       // 1 for the first accepted connection, 2 for the next ...
    std::string bytes;        // one request (head and body), or all bytes of a readToEnd()
    bool peerClosed = false;  // readToEnd(): the client closed its side
};

// "HTTP/1.1 <status>\r\nContent-Length: <body size>\r\n<headers>\r\n<body>": each header in headers ends
// with "\r\n".
std::string httpReply(const std::string& body, const std::string& headers = "",
                      const std::string& status = "200 OK");

// A port on 127.0.0.1 that nobody listens on (taken from the system, then released): connecting is refused.
std::uint16_t unusedLoopbackPort();

class ScriptedServer : public LoopbackListener {
  public:
    struct Options {
        std::uint16_t port = 0;  // 0: an ephemeral one
        int patienceMs = 3000;   // the longest any step waits for a byte from the client
        int receiveBuffer = 0;   // > 0: accepted connections get this small a receive buffer (bytes)
    };
    explicit ScriptedServer(std::vector<Script> scripts);
    ScriptedServer(std::vector<Script> scripts, Options options);
    ~ScriptedServer() override;

    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port()); }
    std::vector<Received> received();
    // Waits (at most timeoutMs) until at least count entries are recorded; false on time-out.
    bool waitForReceived(std::size_t count, int timeoutMs);

  private:
    // Follows the connection's script; false: stop listening afterwards.
    bool serveConnection(platform::Socket& connection, int index) override;
    // Records one request; request (when given) receives it too.
    bool readOneRequest(platform::Socket& connection, std::string& pending, int index,
                        std::string* request = nullptr);
    void record(Received entry);

    std::vector<Script> scripts_;
    Options options_;
    std::vector<Received> received_;  // guarded by lock_
};

}  // namespace mivuno::testkit
