// What a channel's address asks of the check, from its scheme alone: a fetch over HTTP, the first exchange
// of RTSP (OPTIONS) or RTMP (the handshake), nothing (datagram streams), or nothing because it is no
// address we accept.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::check {

enum class AddressKind { http, rtsp, rtmp, skipped, bad };

struct AddressPlan {
    AddressKind kind = AddressKind::bad;
    std::string url;   // http, rtsp: the address without the blank space around it, escaped
    std::string host;  // the host in small letters (an IPv6 literal keeps its brackets)
    std::uint16_t port =
        0;               // the port written, else the scheme's own (80, 443, 554 RTSP, 1935 RTMP, 443 RTMPS)
    bool tls = false;    // rtmp: RTMPS, the handshake inside TLS
    std::string detail;  // skipped: "udp", "rtp", or "multicast" for a group address (224.0.0.0/4)
};

// Schemes in any letter case: http and https are fetched; rtsp asked for OPTIONS; rtmp and rtmps
// connected to for the handshake; udp and rtp skipped; anything else, and an address without a host, is
// bad.
AddressPlan planAddress(std::string_view address);

// The address as a player sends it: bytes that may not stand in a URI (blank space, controls, non-ASCII,
// and " < > \ ^ ` { | }) percent-encoded; everything else, '%' escapes included, as it stands.
std::string escapeForRequest(std::string_view url);

// True when the address is http:// or https:// with a host (the only schemes ever fetched, also for the
// steps a playlist leads to).
bool isFetchable(std::string_view url);

}  // namespace mivuno::check
