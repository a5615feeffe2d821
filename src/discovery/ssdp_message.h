// SSDP messages: the M-SEARCH this system sends and the reading of a datagram that answers or announces a
// renderer, as pure functions over bytes (the socket work is in ssdp_threads.cpp).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::discovery {

inline constexpr const char* kSsdpGroup = "239.255.255.250";
inline constexpr unsigned short kSsdpPort = 1900;

// The search for renderers with the AVTransport service. It ends with the empty line that closes an HTTP
// header: renderers on common UPnP stacks do not answer a search without it.
inline constexpr std::string_view kSsdpSearchRequest =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX:3\r\n"
    "ST:urn:schemas-upnp-org:service:AVTransport:1\r\n"
    "\r\n";

// The same search for media renderers by their device type. A renderer whose services are named under a
// vendor's URN domain ("urn:vendor-com:service:AVTransport:1") does not answer the search above; its device
// type is still the standard one, and its description tells whether it has an AVTransport service.
inline constexpr std::string_view kSsdpRendererSearchRequest =
    "M-SEARCH * HTTP/1.1\r\n"
    "HOST: 239.255.255.250:1900\r\n"
    "MAN: \"ssdp:discover\"\r\n"
    "MX:3\r\n"
    "ST:urn:schemas-upnp-org:device:MediaRenderer:1\r\n"
    "\r\n";

// A search sent to one device's address (a unicast M-SEARCH): its HOST line names that address
// ("IP:PORT"); the rest is as in request (the AVTransport search unless another is named).
std::string unicastSearchRequest(std::string_view hostPort, std::string_view request = kSsdpSearchRequest);

// Why a datagram gives no device.
enum class SsdpSkip {
    none,           // a device: hostPort and descriptionPath are set
    noAvTransport,  // "AVTransport" does not occur
    noHttp,         // no "http" (our own M-SEARCH looped back, for one)
    noLineEnd,      // no CR LF after the announced address
    tooShort,       // the announced address is shorter than "http://"
    noSlash,        // no "/" after host and port
    emptyHostPort,  // nothing before that "/" (another scheme, such as https://)
    badHostPort,    // host and port are not a dotted IPv4 address with an optional decimal port
    badPath,        // the path holds a blank or a control character
    notSender,      // the announced host is not the address the datagram came from
};

struct SsdpReading {
    SsdpSkip skip = SsdpSkip::none;
    std::string hostPort;         // "IP:PORT" as announced
    std::string descriptionPath;  // from the first "/" after host and port to the line end
};

// Reads one received datagram (its bytes up to the first NUL, as a text). The announced address is the first
// "http" of the LOCATION header's value, or of the whole datagram when it has no LOCATION header, up to its
// line end; its first seven characters ("http://") are skipped and the rest is split at its first "/".
// When senderIp is given, the announced host must be that address: a datagram cannot send this system to
// fetch from a host other than the one that sent it.
SsdpReading readSsdpDatagram(std::string_view datagram,
                             std::optional<std::string_view> senderIp = std::nullopt);

// Splits "A.B.C.D[:PORT]" into the dotted address and the port (80 when none is given). nullopt when the host
// is not a dotted IPv4 address or the port is not a decimal number from 1 to 65535.
struct HostAndPort {
    std::string ip;
    int port = 80;
};
std::optional<HostAndPort> splitHostPort(std::string_view hostPort);

// True when path begins with "/" and holds no blank, control character or DEL: safe to put into a request
// line.
bool isRequestPath(std::string_view path);

}  // namespace mivuno::discovery
