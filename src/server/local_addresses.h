// The machine's own IPv4 addresses that a device could reach, and the pick of the one on a device's /24
// network. The filter and the pick are pure functions over a list; enumerateLocalAddresses feeds them from
// the system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::server {

// Dotted IPv4 texts (at most 15 characters each) in the order the system reports them: adapters in order, and
// within an adapter its addresses in order.
using LocalAddressList = std::vector<std::string>;

// Keeps, in order, the adapter addresses worth offering to a device: drops texts that are no dotted IPv4
// address, 127.0.0.1 (other 127.x.y.z stay), 169.254.0.0/16 and 0.0.0.0.
LocalAddressList filterLocalAddresses(const std::vector<std::string>& adapterAddresses);

// Fills list with the filtered IPv4 addresses of every adapter. Returns 0 on success (the list may be empty)
// and 1 when the system cannot list its adapters (the list is then empty).
int enumerateLocalAddresses(LocalAddressList& list);

// Finds the first address of list whose first three octets equal those of deviceIp (the reported netmask
// plays no part). Returns 1 and copies it into deviceSubnetAddress; returns 0 and leaves deviceSubnetAddress
// as it was when none matches or deviceIp is no dotted IPv4 address.
int pickSubnetAddress(std::string_view deviceIp, const LocalAddressList& list,
                      std::string& deviceSubnetAddress);

}  // namespace mivuno::server
