// A fake UPnP device for the discovery tests: an HTTP listener on 127.0.0.1 that serves a description and an
// icon the way a test asks (closing after each reply or keeping the connection, header and body apart, never
// answering, an icon header that never ends), on a thread of its own, recording every request.
#pragma once

#include "platform/net.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::discovery::testing {

struct FakeDeviceBehaviour {
    std::string description;                   // served at /description.xml
    std::string descriptionStatus = "200 OK";  // the status the description is answered with
    std::string icon;                          // served at /icon.png
    bool closeAfterReply = true;               // "CONNECTION: close" and close, as libupnp devices do
    bool splitReply = false;                   // header and body sent apart, 50 ms between
    bool silent = false;                       // read requests, never answer
    bool iconHeaderNeverEnds = false;  // the icon reply is header bytes without an end, the connection kept
    bool chunked = false;              // bodies in chunks of 1000 bytes (with an extension) and a trailer
    bool bareLf = false;               // header lines end in a bare LF
};

class FakeDevice {
  public:
    // port 0: an ephemeral one.
    explicit FakeDevice(FakeDeviceBehaviour behaviour, std::uint16_t port = 0);
    ~FakeDevice();
    std::uint16_t port() const { return port_; }
    std::string hostPort() const { return "127.0.0.1:" + std::to_string(port_); }
    std::vector<std::string> requests();
    int connections();

  private:
    void serve();
    void serveConnection(platform::Socket& connection);
    void reply(platform::Socket& connection, const std::string& path);

    FakeDeviceBehaviour behaviour_;
    platform::Socket listener_;
    std::uint16_t port_ = 0;
    std::atomic<bool> stopping_{false};
    std::mutex lock_;  // guards requests_, connections_ and current_
    std::vector<std::string> requests_;
    int connections_ = 0;
    platform::Socket* current_ = nullptr;
    std::thread thread_;
};

}  // namespace mivuno::discovery::testing
