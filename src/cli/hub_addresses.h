// The addresses `mivuno-cli remote` listens on by default: the machine's addresses on a private network (the
// LAN a phone is on) and loopback, never one the internet can reach.
#pragma once

#include <string>
#include <vector>

namespace mivuno::cli {

// True for an address of the private networks (10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16) or loopback
// (127.0.0.0/8); false for any other address and for a text that is no dotted IPv4 address.
bool isLanAddress(const std::string& address);

// The local addresses that are LAN addresses, in their order, each once, then 127.0.0.1 when it is not
// among them.
std::vector<std::string> hubListenAddresses(const std::vector<std::string>& local);

}  // namespace mivuno::cli
