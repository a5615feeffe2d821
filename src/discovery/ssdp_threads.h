// The SSDP threads of a Search: the search thread sends the M-SEARCH and reads the answers; the listen thread
// reads the announcements on the SSDP group. Each new renderer is added to the device list and gets its
// description thread.
#pragma once

#include <optional>
#include <string_view>

namespace mivuno::discovery {

class DiscoveryRun;
class LastAccepted;

// Thread bodies; each ends when its window is over or the run is stopped, closing its socket.
void ssdpSearchThread(DiscoveryRun& run);
void ssdpListenThread(DiscoveryRun& run);

// Reads one datagram that came from senderIp and adds the renderer it announces when it is new.
void takeSsdpDatagram(DiscoveryRun& run, std::string_view datagram, std::string_view senderIp,
                      LastAccepted& last);

}  // namespace mivuno::discovery
