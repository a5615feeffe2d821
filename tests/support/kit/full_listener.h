// A loopback listener whose queue is full: the system drops further connection attempts to it, so they can
// only time out.
#pragma once

#include "platform/net.h"

#include <cstdint>
#include <vector>

namespace mivuno::testkit {

class FullListener {
  public:
    FullListener() {
        listener_ = platform::tcpSocket();
        platform::bindTo(listener_, "127.0.0.1", 0);
        platform::listenOn(listener_, 0);
        port_ = platform::localPort(listener_);
        // A backlog of 0 still queues one; the connects past it wait out their own 200 ms.
        for (int i = 0; i < 4; ++i) {
            fillers_.push_back(platform::tcpSocket());
            static_cast<void>(platform::connectTo(fillers_.back(), "127.0.0.1", port_, 200));
        }
    }
    std::uint16_t port() const { return port_; }

  private:
    platform::IgnoreSigpipe ignoreSigpipe_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    std::vector<platform::Socket> fillers_;
};

}  // namespace mivuno::testkit
