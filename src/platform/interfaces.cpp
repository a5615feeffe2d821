/*
 * Walks the linked list from getifaddrs once, copies its IPv4 entries into values that own their
 * text, and frees the list before returning.
 */
#include "platform/interfaces.h"

#include "platform/net.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace mivuno::platform {

namespace {
std::string ipv4Text(const sockaddr* address) {
    if (!address || address->sa_family != AF_INET) return {};
    return formatIpv4(reinterpret_cast<const sockaddr_in*>(address)->sin_addr.s_addr);
}
}  // namespace

std::optional<std::vector<Ipv4Interface>> listIpv4Interfaces() {
    ifaddrs* head = nullptr;
    if (::getifaddrs(&head) != 0) return std::nullopt;
    std::vector<Ipv4Interface> list;
    for (const ifaddrs* a = head; a; a = a->ifa_next) {
        // An interface without an address has a null ifa_addr, so that test must come before the
        // family is read. Entries of other families, such as IPv6, are dropped here, which is why
        // one interface can yield none or several items.
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        Ipv4Interface item;
        item.name = a->ifa_name ? a->ifa_name : "";
        item.address = ipv4Text(a->ifa_addr);
        item.netmask = ipv4Text(a->ifa_netmask);
        item.up = (a->ifa_flags & IFF_UP) != 0;
        item.multicast = (a->ifa_flags & IFF_MULTICAST) != 0;
        item.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
        list.push_back(std::move(item));
    }
    ::freeifaddrs(head);
    return list;
}

}  // namespace mivuno::platform
