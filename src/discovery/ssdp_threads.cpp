#include "discovery/ssdp_threads.h"

#include "discovery/add_device.h"
#include "discovery/discovery_run.h"
#include "discovery/ssdp_message.h"
#include "platform/net.h"
#include "platform/thread.h"

#include <algorithm>

namespace mivuno::discovery {
namespace {

// Milliseconds left of a window that began at start; 0 once it is over.
int leftOf(std::uint32_t start, int windowMs) {
    const std::uint32_t elapsed = platform::tickCount() - start;
    return elapsed >= static_cast<std::uint32_t>(windowMs) ? 0 : windowMs - static_cast<int>(elapsed);
}

// Receives one datagram of at most capacity bytes within waitMs and hands it on; a longer datagram, a
// time-out or an error skips it.
template <std::size_t N>
void receiveOne(DiscoveryRun& run, platform::Socket& socket, char (&buffer)[N], int waitMs,
                LastAccepted& last) {
    platform::setReceiveTimeout(socket, std::max(1, waitMs));
    std::string sender;
    const platform::IoResult got = platform::receiveDatagram(socket, buffer, N, &sender);
    if (got.ok() && got.bytes > 0) takeSsdpDatagram(run, std::string_view(buffer, got.bytes), sender, last);
}

}  // namespace

void takeSsdpDatagram(DiscoveryRun& run, std::string_view datagram, std::string_view senderIp,
                      LastAccepted& last) {
    const SsdpReading reading = readSsdpDatagram(datagram, senderIp);
    if (reading.skip != SsdpSkip::none || !last.accept(reading.hostPort)) return;
    auto record = addUpnpRenderer(*run.ports().devices, reading.hostPort, reading.descriptionPath);
    if (record) run.startDescription(std::move(record));
}

void ssdpSearchThread(DiscoveryRun& run) {
    struct Ended {  // the Search button comes back on every way out
        DiscoveryRun& run;
        ~Ended() {
            if (run.ports().searchEnded) run.ports().searchEnded();
        }
    } ended{run};
    const DiscoveryOptions& options = run.options();
    platform::SocketLibrary library;
    platform::Socket socket = platform::udpSocket();
    if (!socket.valid()) {
        if (run.ports().messages) run.ports().messages->showMessage("Socket creation failed!", std::nullopt);
        return;
    }
    StopSignal::Watch watch(run.stopSignal(), socket);
    // Sent once; a lost request is not repeated (the listen thread still hears the announcements).
    platform::sendDatagram(socket, kSsdpSearchRequest.data(), kSsdpSearchRequest.size(), options.ssdpGroup,
                           options.ssdpPort);
    const std::uint32_t start = platform::tickCount();
    LastAccepted last;
    char buffer[1024];  // a longer datagram is skipped whole
    while (!run.stopRequested() && leftOf(start, options.searchWindowMs) > 0) {
        receiveOne(run, socket, buffer,
                   std::min(options.searchReceiveMs, leftOf(start, options.searchWindowMs)), last);
    }
}

void ssdpListenThread(DiscoveryRun& run) {
    const DiscoveryOptions& options = run.options();
    platform::SocketLibrary library;
    platform::Socket socket = platform::udpSocket();
    if (!socket.valid()) return;
    StopSignal::Watch watch(run.stopSignal(), socket);
    // Other programs (a system SSDP service) may hold the port too; both kinds of reuse let us share it. When
    // the port cannot be had at all, the search thread's answers still find the renderers.
    platform::setReuseAddress(socket);
    platform::setReusePort(socket);
    if (!platform::bindTo(socket, "0.0.0.0", options.ssdpPort) ||
        !platform::joinMulticastGroup(socket, options.ssdpGroup))
        return;
    const std::uint32_t start = platform::tickCount();
    LastAccepted last;
    char buffer[700];  // a longer datagram is skipped whole
    // The receive waits at most for the rest of the window, so the thread ends on time on a quiet network.
    while (!run.stopRequested() && leftOf(start, options.listenWindowMs) > 0) {
        receiveOne(run, socket, buffer, leftOf(start, options.listenWindowMs), last);
    }
}

}  // namespace mivuno::discovery
