// The SSDP threads of a Search: the search thread sends the M-SEARCH (from every interface and to each device
// asked by address, three times spread over its window) and reads the answers; the listen thread reads the
// announcements on the SSDP group, joined on every interface. Each only reads and hands the datagrams to a
// handler thread of its own, which adds each new renderer to the device list and starts its description
// thread.
#pragma once

#include <string_view>

namespace mivuno::discovery {

class DiscoveryRun;
class SeenHostPorts;

// Thread bodies; each ends when its window is over or the run is stopped, and after its handler has taken
// every datagram it was handed, closing its socket.
void ssdpSearchThread(DiscoveryRun& run);
void ssdpListenThread(DiscoveryRun& run);

// Reads one datagram that came from senderIp to our localIp (empty when unknown) and adds the renderer it
// announces when it is new.
void takeSsdpDatagram(DiscoveryRun& run, std::string_view datagram, std::string_view senderIp,
                      std::string_view localIp, SeenHostPorts& seen);

}  // namespace mivuno::discovery
