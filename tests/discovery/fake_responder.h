// Fake SSDP and mDNS peers for the namespace tests: search answers and announcements as datagrams, a socket
// that sends multicast from 127.0.0.1, and a responder that answers the first query it hears with scripted
// datagrams, on a thread of its own.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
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

// A device asked by its own address: bound to 127.0.0.1 on an ephemeral port (no group joined), it answers
// every M-SEARCH it hears with reply, sent to the searcher, on a thread of its own.
class UnicastResponder {
  public:
    explicit UnicastResponder(std::string reply);
    ~UnicastResponder();
    bool bound() const { return port_ != 0; }
    // "127.0.0.1:PORT", as a search is sent to it.
    std::string target() const { return "127.0.0.1:" + std::to_string(port_); }
    // How many M-SEARCH it heard, and the HOST header texts they carried (each once).
    int searches() const;
    std::set<std::string> hosts() const;

  private:
    void serve();

    std::string reply_;
    platform::Socket socket_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    mutable std::mutex lock_;  // guards searches_ and hosts_
    int searches_ = 0;
    std::set<std::string> hosts_;
    std::thread thread_;
};

}  // namespace mivuno::discovery::testing
