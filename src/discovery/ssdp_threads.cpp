#include "discovery/ssdp_threads.h"

#include "discovery/add_device.h"
#include "discovery/discovery_run.h"
#include "discovery/query_schedule.h"
#include "discovery/ssdp_interfaces.h"
#include "discovery/ssdp_message.h"
#include "platform/deadline.h"
#include "platform/interfaces.h"
#include "platform/net.h"
#include "platform/work_queue.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>
#include <system_error>

namespace mivuno::discovery {
namespace {

// A receive loop wakes at least this often to see its window, its stop and its next send.
constexpr int kWakeMs = 50;
// The receive buffer asked for: 8 MiB holds thousands of answers while the handler catches up. The system
// grants at most its limit for unprivileged processes (net.core.rmem_max).
constexpr int kReceiveBufferBytes = 8 * 1024 * 1024;
// Datagrams waiting for the handler; past this a datagram is dropped (1024 bytes each: 4 MiB at most).
constexpr std::size_t kQueueLimit = 4096;

struct Received {
    std::string bytes;
    std::string fromIp;
    std::string localIp;
};

using Clock = std::chrono::steady_clock;

// Milliseconds left of a window that began at start; 0 once it is over.
int leftOf(Clock::time_point start, int windowMs) {
    return platform::msLeft(start + std::chrono::milliseconds(windowMs));
}

// The handler side of a receive loop: a worker that takes the queued datagrams one by one. Its end waits
// until the worker has taken the last (or skipped it, once the run is stopped) and joins it.
class Handler {
  public:
    explicit Handler(DiscoveryRun& run) : run_(run) {
        try {
            queue_.emplace(kQueueLimit, [this](Received& d, const platform::StopToken&) {
                if (!run_.stopRequested()) takeSsdpDatagram(run_, d.bytes, d.fromIp, d.localIp, seen_);
            });
        } catch (const std::system_error&) {
            queue_.reset();
        }
    }
    Handler(const Handler&) = delete;
    Handler& operator=(const Handler&) = delete;
    ~Handler() {
        if (!queue_) return;
        queue_->close();
        queue_->drain();
    }

    // Hands a datagram on; with no worker (none could be started) it is taken here.
    void hand(Received d) {
        if (queue_)
            queue_->post(std::move(d));
        else
            takeSsdpDatagram(run_, d.bytes, d.fromIp, d.localIp, seen_);
    }

  private:
    DiscoveryRun& run_;
    SeenHostPorts seen_;                                  // the worker's (or the loop's, without one)
    std::optional<platform::WorkQueue<Received>> queue_;  // last: its worker uses the members above
};

// Reads datagrams of at most 1024 bytes (a longer one is skipped whole) until the window is over or the run
// is stopped, and hands each to a handler. Before each receive, due() may send what is due by then.
void receiveLoop(DiscoveryRun& run, platform::Socket& socket, int windowMs,
                 const std::function<void()>& due) {
    Handler handler(run);
    platform::setReceiveTimeout(socket, kWakeMs);
    const Clock::time_point start = Clock::now();
    char buffer[1024];
    platform::DatagramAddresses at;
    while (!run.stopRequested() && leftOf(start, windowMs) > 0) {
        due();
        const platform::IoResult got = platform::receiveDatagramAt(socket, buffer, sizeof buffer, at);
        if (got.ok() && got.bytes > 0)
            handler.hand({std::string(buffer, got.bytes), at.fromIp, at.localIp});
        else if (!got.ok() && got.status != platform::IoStatus::timeout &&
                 got.status != platform::IoStatus::truncated)
            break;  // the socket was shut down (a stop) or failed
    }
}

// The interfaces to search from; none listed (or none that qualifies) leaves the choice to the system.
std::vector<platform::Ipv4Interface> interfacesToUse() {
    const auto all = platform::listIpv4Interfaces();
    return all ? searchInterfaces(*all) : std::vector<platform::Ipv4Interface>{};
}

// Both searches go out each round: for the AVTransport service, and for media renderers by device type.
constexpr std::string_view kSearchRequests[] = {kSsdpSearchRequest, kSsdpRendererSearchRequest};

void sendSearches(platform::Socket& socket, const DiscoveryOptions& options,
                  const std::vector<platform::Ipv4Interface>& interfaces) {
    for (const std::string_view request : kSearchRequests) {
        if (options.multicastSearch) {
            for (const platform::Ipv4Interface& i : interfaces)
                if (platform::setMulticastInterface(socket, i.address))
                    platform::sendDatagram(socket, request.data(), request.size(), options.ssdpGroup,
                                           options.ssdpPort);
            if (interfaces.empty())
                platform::sendDatagram(socket, request.data(), request.size(), options.ssdpGroup,
                                       options.ssdpPort);
        }
        for (const std::string& target : options.unicastSearch) {
            const auto split = splitHostPort(target);
            if (!split) continue;
            // Twice: with the device's own address as HOST, as a unicast search is meant to be written,
            // and as the group's search stands, the only form some stacks answer (gmediarender's does not
            // answer the first).
            const std::string unicast =
                unicastSearchRequest(split->ip + ":" + std::to_string(split->port), request);
            for (const std::string_view form : {std::string_view(unicast), request})
                platform::sendDatagram(socket, form.data(), form.size(), split->ip,
                                       static_cast<std::uint16_t>(split->port));
        }
    }
}

// A socket for receiving many datagrams with the address each came to.
platform::Socket receivingSocket() {
    platform::Socket socket = platform::udpSocket();
    if (socket.valid()) {
        platform::raiseReceiveBuffer(socket, kReceiveBufferBytes);
        platform::enableLocalAddressInfo(socket);
    }
    return socket;
}

}  // namespace

void takeSsdpDatagram(DiscoveryRun& run, std::string_view datagram, std::string_view senderIp,
                      std::string_view localIp, SeenHostPorts& seen) {
    const SsdpReading reading = readSsdpDatagram(datagram, senderIp);
    if (reading.skip != SsdpSkip::none || !seen.accept(reading.hostPort)) return;
    auto record = addUpnpRenderer(*run.ports().devices, reading.hostPort, reading.descriptionPath, localIp);
    if (record) run.startDescription(std::move(record));
}

void ssdpSearchThread(DiscoveryRun& run) {
    struct Ended {  // the Search button comes back on every way out, once every answer is listed
        DiscoveryRun& run;
        ~Ended() {
            if (run.ports().searchEnded) run.ports().searchEnded();
        }
    } ended{run};
    const DiscoveryOptions& options = run.options();
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = receivingSocket();
    if (!socket.valid()) {
        if (run.ports().messages) run.ports().messages->showMessage("Socket creation failed!", std::nullopt);
        return;
    }
    StopSignal::Watch watch(run.stopSignal(), socket);
    const auto interfaces =
        options.multicastSearch ? interfacesToUse() : std::vector<platform::Ipv4Interface>{};
    const Clock::time_point start = Clock::now();
    const auto sendTimes = querySendTimesMs(options.searchWindowMs);
    std::size_t sent = 0;
    receiveLoop(run, socket, options.searchWindowMs, [&] {
        if (sent < sendTimes.size() && Clock::now() >= start + std::chrono::milliseconds(sendTimes[sent])) {
            sendSearches(socket, options, interfaces);
            ++sent;
        }
    });
}

void ssdpListenThread(DiscoveryRun& run) {
    const DiscoveryOptions& options = run.options();
    platform::IgnoreSigpipe ignoreSigpipe;
    platform::Socket socket = receivingSocket();
    if (!socket.valid()) return;
    StopSignal::Watch watch(run.stopSignal(), socket);
    // Other programs (a system SSDP service) may hold the port too; both kinds of reuse let us share it. When
    // the port cannot be had at all, the search thread's answers still find the renderers.
    platform::setReuseAddress(socket);
    platform::setReusePort(socket);
    if (!platform::bindTo(socket, "0.0.0.0", options.ssdpPort)) return;
    // The group on every interface we search from; with none, on the one the system chooses.
    bool joined = false;
    for (const platform::Ipv4Interface& i : interfacesToUse())
        joined = platform::joinMulticastGroup(socket, options.ssdpGroup, i.address) || joined;
    if (!joined && !platform::joinMulticastGroup(socket, options.ssdpGroup)) return;
    receiveLoop(run, socket, options.listenWindowMs, [] {});
}

}  // namespace mivuno::discovery
