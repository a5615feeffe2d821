// Loopback fakes for the cast tests: a UPnP renderer and a Fling receiver, each on its own thread, that
// record every byte that arrives and answer (or fail to) as a test asks.
#pragma once

#include "loopback_listener.h"
#include "platform/net.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace mivuno::upnp::testing {

struct Received {
    int connection = 0;  // 1 for the first accepted connection, 2 for the next ...
    std::string bytes;
};

struct RendererBehaviour {
    bool keepOpen = true;       // after a reply, wait for the next request on the same connection
    bool sayClose = false;      // the reply carries "CONNECTION: close"
    bool answer = true;         // false: read every request, never answer
    bool answerStop = true;     // false: close instead of answering the first request
    bool splitReply = false;    // header and XML body in two pieces, 100 ms apart
    bool chunked = false;       // the body in chunks instead of a Content-Length
    std::size_t replySize = 0;  // 0: a short reply; else each reply padded to exactly this many bytes
    bool acceptOnce = false;    // stop listening once the first connection is over (reconnects are refused)
    int closeAfterMs = 0;       // > 0: after each reply wait this long, then close without reading what came
};

// The reply bytes the fake renderer sends for a behaviour.
std::string rendererReply(const RendererBehaviour& behaviour);

// A listener on 127.0.0.1 and the thread that serves its connections one at a time (the kit's accept loop),
// with the record of what arrived; the record is final after stop().
class LoopbackPeer : public testkit::LoopbackListener {
  public:
    std::vector<Received> received();  // every request (renderer) or every connection's bytes (receiver)

  protected:
    // receiveBuffer > 0 gives accepted connections that small a receive window.
    explicit LoopbackPeer(int receiveBuffer = 0);

    std::vector<Received> received_;  // guarded by lock_
};

class FakeRenderer : public LoopbackPeer {
  public:
    explicit FakeRenderer(RendererBehaviour behaviour);
    ~FakeRenderer() override { stop(); }

  private:
    bool serveConnection(platform::Socket& connection, int index) override;
    RendererBehaviour behaviour_;
};

// A Fling receiver: records all bytes of each connection up to the sender's half-close.
class FakeReceiver : public LoopbackPeer {
  public:
    explicit FakeReceiver(bool readBytes = true);
    ~FakeReceiver() override { stop(); }
    bool sawHalfClose();

  private:
    bool serveConnection(platform::Socket& connection, int index) override;
    bool readBytes_;
    bool sawHalfClose_ = false;
};

}  // namespace mivuno::upnp::testing
