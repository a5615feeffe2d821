// The first exchange of RTMP over a connection libcurl made (CONNECT_ONLY): C0 (the version, 3) and C1
// (1536 bytes) go out; S0 and S1 must come back for the peer to count as an RTMP server.
#pragma once

#include "check/check_result.h"

#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace mivuno::check {

class RtmpHandshake {
  public:
    enum class State { going, done, failed };

    RtmpHandshake();
    // Sends and receives what the connection takes and gives without waiting. failed: failure says why,
    // transient whether it may pass.
    State drive(CURL* easy);
    // Whether the handshake waits to send (else to receive).
    bool sending() const { return sent_ < hello_.size(); }
    Failure failure() const { return failure_; }
    bool transient() const { return transient_; }

  private:
    State fail(Failure failure, bool transient);

    std::string hello_;     // C0 and C1
    std::size_t sent_ = 0;  // bytes of hello_ sent
    std::string received_;  // S0 and S1, as far as they came
    Failure failure_ = Failure::none;
    bool transient_ = false;
};

}  // namespace mivuno::check
