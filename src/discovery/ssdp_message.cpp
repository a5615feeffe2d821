/*
 * Reads the announced address out of an SSDP datagram and readdresses a search to a single device.
 * readSsdpDatagram narrows the text step by step, with locationValue finding where to start, and
 * stops at the first test that fails, recording it as the skip reason. The host and port then go
 * through splitHostPort and the path through isRequestPath before the host is compared with the
 * sender.
 */
#include "discovery/ssdp_message.h"

#include "platform/net.h"

#include <cctype>

namespace mivuno::discovery {
namespace {

// Where the value of the first "LOCATION:" header line begins (name compared without regard to case).
std::optional<std::size_t> locationValue(std::string_view text) {
    // Must stay in lower case, since only the datagram's side is lowered before comparing.
    constexpr std::string_view kName = "location:";
    std::size_t lineStart = 0;
    while (lineStart < text.size()) {
        std::string_view line = text.substr(lineStart);
        if (line.size() >= kName.size()) {
            bool same = true;
            for (std::size_t i = 0; i < kName.size() && same; ++i)
                same = std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
            if (same) return lineStart + kName.size();
        }
        // Lines are split at the LF alone, so headers that end without a CR are found too.
        const std::size_t end = text.find('\n', lineStart);
        if (end == std::string_view::npos) break;
        lineStart = end + 1;
    }
    return std::nullopt;
}

bool allDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

std::optional<HostAndPort> splitHostPort(std::string_view hostPort) {
    const std::size_t colon = hostPort.find(':');
    const std::string_view host = hostPort.substr(0, colon);
    HostAndPort out;
    // Only the four dotted numbers themselves: inet_pton accepts nothing else, and the text becomes the
    // record's ip as it stands.
    for (char c : host)
        if (c != '.' && (c < '0' || c > '9')) return std::nullopt;
    if (!platform::parseIpv4(host)) return std::nullopt;
    out.ip = std::string(host);
    if (colon != std::string_view::npos) {
        const std::string_view port = hostPort.substr(colon + 1);
        if (!allDigits(port) || port.size() > 5) return std::nullopt;
        out.port = std::stoi(std::string(port));
        if (out.port < 1 || out.port > 65535) return std::nullopt;
    }
    return out;
}

bool isRequestPath(std::string_view path) {
    if (path.empty() || path[0] != '/') return false;
    for (char c : path) {
        // Without the cast, bytes from 0x80 up could be negative where char is signed and would be
        // refused as control characters. CR and LF fall under the 0x20 limit, so an accepted path
        // cannot end the request line early.
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return false;
    }
    return true;
}

std::string unicastSearchRequest(std::string_view hostPort, std::string_view request) {
    // Must match the HOST line of the search constants byte for byte; a request without it is
    // returned unchanged.
    constexpr std::string_view kGroupHost = "HOST: 239.255.255.250:1900\r\n";
    const std::size_t at = request.find(kGroupHost);
    if (at == std::string_view::npos) return std::string(request);
    std::string out(request.substr(0, at));
    out.append("HOST: ").append(hostPort).append("\r\n");
    out.append(request.substr(at + kGroupHost.size()));
    return out;
}

SsdpReading readSsdpDatagram(std::string_view datagram, std::optional<std::string_view> senderIp) {
    SsdpReading out;
    const std::string_view text = datagram.substr(0, datagram.find('\0'));
    if (text.find("AVTransport") == std::string_view::npos &&
        text.find("urn:schemas-upnp-org:device:MediaRenderer:") == std::string_view::npos) {
        out.skip = SsdpSkip::noAvTransport;
        return out;
    }
    // Starts after the LOCATION name, which also steps over blanks before the address. The match
    // is case-sensitive, so with no LOCATION header the "HTTP/1.1" of a start line is not taken
    // for an address.
    const std::size_t http = text.find("http", locationValue(text).value_or(0));
    if (http == std::string_view::npos) {
        out.skip = SsdpSkip::noHttp;
        return out;
    }
    const std::size_t lineEnd = text.find("\r\n", http);
    if (lineEnd == std::string_view::npos) {
        out.skip = SsdpSkip::noLineEnd;
        return out;
    }
    const std::string_view address = text.substr(http, lineEnd - http);
    if (address.size() < 7) {
        out.skip = SsdpSkip::tooShort;
        return out;
    }
    const std::string_view rest = address.substr(7);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) {
        out.skip = SsdpSkip::noSlash;
        return out;
    }
    if (slash == 0) {
        out.skip = SsdpSkip::emptyHostPort;
        return out;
    }
    // Both fields are filled before the last checks, so they can be set in a reading that is
    // skipped; test skip first.
    out.hostPort = std::string(rest.substr(0, slash));
    out.descriptionPath = std::string(rest.substr(slash));
    // The sender is compared last and as text, so senderIp must be in plain dotted form.
    const auto split = splitHostPort(out.hostPort);
    if (!split)
        out.skip = SsdpSkip::badHostPort;
    else if (!isRequestPath(out.descriptionPath))
        out.skip = SsdpSkip::badPath;
    else if (senderIp && split->ip != *senderIp)
        out.skip = SsdpSkip::notSender;
    return out;
}

}  // namespace mivuno::discovery
