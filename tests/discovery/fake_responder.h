// Fake SSDP and mDNS peers for the namespace tests: search answers and announcements as datagrams, a socket
// that sends multicast from 127.0.0.1, and a responder that answers the first query it hears with scripted
// datagrams, on a thread of its own.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::discovery::testing {

// A renderer's search answer or NOTIFY announcing location, padded with a header line to padTo bytes.
std::string answerFor(const std::string& location, std::size_t padTo = 0);
std::string notifyFor(const std::string& location, std::size_t padTo = 0);

// A UDP socket whose multicast leaves from 127.0.0.1 (from loopback it would otherwise leave with the source
// 0.0.0.0; devices send from their address).
platform::Socket loopbackSender(bool shareThePort = true);

// Bound to port and a member of group. On the first query it hears (an M-SEARCH, or a DNS message without the
// response bit) it sends its replies to the query's sender (or to the group), then, 300 ms later, its
// announcements to the group. shareThePort false holds the port alone, like a program that does not share it.
class FakeResponder {
  public:
    FakeResponder(const std::string& group, std::uint16_t port, bool shareThePort, bool toGroup,
                  std::vector<std::string> replies, std::vector<std::string> announcements = {});
    ~FakeResponder();
    bool bound() const { return bound_; }
    bool answered() const { return answered_.load(); }

  private:
    void serve();

    std::string group_;
    std::uint16_t port_;
    bool toGroup_;
    std::vector<std::string> replies_;
    std::vector<std::string> announcements_;
    platform::Socket socket_;
    bool bound_ = false;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> answered_{false};
    std::thread thread_;
};

}  // namespace mivuno::discovery::testing
