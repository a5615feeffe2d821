/*
 * Answers discovery searches with scripted datagrams from background threads. Both responders
 * finish their socket setup before starting the thread, and a 100 ms receive timeout lets its loop
 * look at the stop flag even when nothing arrives. One replies to the first query alone and then
 * discards what it hears; the other replies to each M-SEARCH and keeps a tally under a lock.
 * Destruction sets the flag, shuts the socket down and joins.
 */
#include "fake_responder.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <chrono>

namespace mivuno::discovery::testing {

std::string answerFor(const std::string& location, std::size_t padTo) {
    std::string d = "HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=100\r\nEXT:\r\nLOCATION: " + location +
                    "\r\nST: urn:schemas-upnp-org:service:AVTransport:1\r\n";
    // The 11 bytes are "X-PAD: " (7), its line end (2) and the closing blank line (2). With 189
    // bytes so far and padTo 300, 100 fillers bring the total to exactly 300. padTo must be 0 or
    // at least 11 more than the text so far, since the unsigned subtraction would wrap.
    if (padTo) d += "X-PAD: " + std::string(padTo - d.size() - 11, 'p') + "\r\n";
    return d + "\r\n";
}

std::string notifyFor(const std::string& location, std::size_t padTo) {
    std::string d = "NOTIFY * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nLOCATION: " + location +
                    "\r\nNT: urn:schemas-upnp-org:service:AVTransport:1\r\nNTS: ssdp:alive\r\n";
    if (padTo) d += "X-PAD: " + std::string(padTo - d.size() - 11, 'p') + "\r\n";
    return d + "\r\n";
}

// A UDP socket whose multicast leaves from 127.0.0.1 (from loopback it would otherwise leave with the source
// 0.0.0.0; devices send from their address).
platform::Socket loopbackSender(bool shareThePort) {
    platform::Socket socket = platform::udpSocket();
    // Sharing has to be set before the caller binds the socket; set later, it would not help that
    // bind.
    if (shareThePort) {
        platform::setReuseAddress(socket);
        platform::setReusePort(socket);
    }
    in_addr loopback{};
    loopback.s_addr = htonl(INADDR_LOOPBACK);
    ::setsockopt(socket.fd(), IPPROTO_IP, IP_MULTICAST_IF, &loopback, sizeof loopback);
    return socket;
}

FakeResponder::FakeResponder(const std::string& group, std::uint16_t port, bool shareThePort, bool toGroup,
                             std::vector<std::string> replies, std::vector<std::string> announcements)
    : group_(group),
      port_(port),
      toGroup_(toGroup),
      replies_(std::move(replies)),
      announcements_(std::move(announcements)) {
    socket_ = loopbackSender(shareThePort);
    bound_ = platform::bindTo(socket_, "0.0.0.0", port) && platform::joinMulticastGroup(socket_, group);
    platform::setReceiveTimeout(socket_, 100);
    thread_ = std::thread([this] { serve(); });
}

FakeResponder::~FakeResponder() {
    stopping_.exchange(true);
    socket_.shutdownBoth();
    thread_.join();
}

void FakeResponder::serve() {
    char buffer[2048];
    // Bounded: two minutes (past any test's own limit) and at most 100000 datagrams, whichever ends first.
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    for (int i = 0; i < 100000 && !stopping_.load() && std::chrono::steady_clock::now() < until; ++i) {
        std::string from;
        std::uint16_t fromPort = 0;
        const platform::IoResult got =
            platform::receiveDatagram(socket_, buffer, sizeof buffer, &from, &fromPort);
        if (!got.ok() || got.bytes == 0 || answered_.load()) continue;
        const std::string_view d(buffer, got.bytes);
        // A DNS header is 12 bytes and the top bit of its third byte marks a response: flags 0x84
        // are passed over, 0x00 is a query. The size test comes first so that the byte read was
        // really received.
        const bool query = d.substr(0, 8) == "M-SEARCH" || (d.size() >= 12 && (buffer[2] & 0x80) == 0);
        if (!query) continue;
        // Set before anything is sent, so answered() can be true while replies or announcements
        // are still on their way.
        answered_.exchange(true);
        for (const std::string& r : replies_) {
            if (toGroup_)
                platform::sendDatagram(socket_, r.data(), r.size(), group_, port_);
            else
                platform::sendDatagram(socket_, r.data(), r.size(), from, fromPort);
        }
        // Announcements a moment later, once a listener started beside the search has surely joined.
        if (!announcements_.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(300));
        for (const std::string& a : announcements_)
            platform::sendDatagram(socket_, a.data(), a.size(), group_, port_);
    }
}

UnicastResponder::UnicastResponder(std::string reply) : reply_(std::move(reply)) {
    socket_ = platform::udpSocket();
    // port_ stays 0 when the bind fails; bound() reports that, and the loop in serve() then ends
    // at once.
    if (platform::bindTo(socket_, "127.0.0.1", 0)) port_ = platform::localPort(socket_);
    platform::setReceiveTimeout(socket_, 100);
    thread_ = std::thread([this] { serve(); });
}

UnicastResponder::~UnicastResponder() {
    stopping_.exchange(true);
    socket_.shutdownBoth();
    thread_.join();
}

int UnicastResponder::searches() const {
    std::lock_guard<std::mutex> hold(lock_);
    return searches_;
}

std::set<std::string> UnicastResponder::hosts() const {
    std::lock_guard<std::mutex> hold(lock_);
    return hosts_;
}

void UnicastResponder::serve() {
    char buffer[2048];
    // Bounded: at most 1200 receives of 100 ms (2 minutes, past any test's own limit).
    for (int i = 0; i < 1200 && !stopping_.load() && port_ != 0; ++i) {
        std::string from;
        std::uint16_t fromPort = 0;
        const platform::IoResult got =
            platform::receiveDatagram(socket_, buffer, sizeof buffer, &from, &fromPort);
        if (!got.ok() || got.bytes == 0) continue;
        const std::string_view d(buffer, got.bytes);
        if (d.substr(0, 8) != "M-SEARCH") continue;
        constexpr std::string_view kHost = "\r\nHOST: ";
        const std::size_t at = d.find(kHost);
        // A missing HOST header passes its npos on to end, so the one test below covers both a
        // missing header and a missing line end.
        const std::size_t end = at == std::string_view::npos ? at : d.find("\r\n", at + kHost.size());
        {
            // Counted before the reply goes out, so a test that has received the reply finds its
            // search in searches() and hosts().
            std::lock_guard<std::mutex> hold(lock_);
            ++searches_;
            hosts_.emplace(end == std::string_view::npos
                               ? std::string_view()
                               : d.substr(at + kHost.size(), end - at - kHost.size()));
        }
        platform::sendDatagram(socket_, reply_.data(), reply_.size(), from, fromPort);
    }
}

}  // namespace mivuno::discovery::testing
