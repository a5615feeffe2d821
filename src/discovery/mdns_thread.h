// The mDNS thread of a Search: asks for Fling receivers (_amzn-wplay._tcp.local) and Cast receivers
// (_googlecast._tcp.local), three times over its window, and adds each new one that answers to the device
// list.
#pragma once

#include <cstdint>
#include <string_view>

namespace mivuno::discovery {

class DiscoveryRun;
class SeenHostPorts;

// Thread body; ends when its window is over, on a receive error, or when the run is stopped.
void mdnsSearchThread(DiscoveryRun& run);

// Reads one datagram that came from senderIp (network order) and adds the receiver it names when it is new.
void takeMdnsDatagram(DiscoveryRun& run, std::string_view datagram, std::uint32_t senderIp,
                      SeenHostPorts& seen);

}  // namespace mivuno::discovery
