// What a channel's address asks of the check, from its scheme alone: a fetch over HTTP, a TCP connect
// (RTMP, RTSP), nothing (datagram streams), or nothing because it is no address we accept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::check {

enum class AddressKind { http, tcp, skipped, bad };

struct AddressPlan {
    AddressKind kind = AddressKind::bad;
    std::string url;         // http: the address without the blank space around it
    std::string host;        // tcp: the host as written (an IPv6 literal keeps its brackets)
    std::uint16_t port = 0;  // tcp: the port written, else the scheme's own (1935 RTMP, 443 RTMPS, 554 RTSP)
    std::string detail;      // skipped: "udp", "rtp", or "multicast" for a group address (224.0.0.0/4)
};

// Schemes in any letter case: http and https are fetched; rtmp, rtmps and rtsp connected to; udp and rtp
// skipped; anything else, and an address without a host, is bad.
AddressPlan planAddress(std::string_view address);

// True when the address is http:// or https:// with a host (the only schemes ever fetched, also for the
// steps a playlist leads to).
bool isFetchable(std::string_view url);

}  // namespace mivuno::check
