/*
 * Turns an address text into a plan by cutting it at "://" and letting the scheme choose the kind.
 * The rest goes through splitAuthority, whose host and port fill the plan, with the scheme's own
 * port where none is written. A plan starts out as bad, so each early return before a kind is set
 * rejects the address. The check loop uses the plan's host and port to group sources and its url
 * or host to build requests.
 */
#include "check/channel_address.h"

#include <cctype>
#include <charconv>
#include <optional>

namespace mivuno::check {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isBlank(s.front())) s.remove_prefix(1);
    while (!s.empty() && isBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // Through unsigned char, since std::tolower is undefined for a negative char other than EOF.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

struct Authority {
    std::string host;
    std::optional<std::uint16_t> port;  // nullopt: none written
    bool ok = false;
};

// The host and port of the authority that follows "scheme://" (user information dropped).
Authority splitAuthority(std::string_view rest) {
    Authority a;
    std::size_t end = rest.find_first_of("/?#");
    std::string_view auth = rest.substr(0, end);
    // The last '@' ends the user information, so "user:p@ss@host" still gives "host".
    if (std::size_t at = auth.rfind('@'); at != std::string_view::npos) auth.remove_prefix(at + 1);
    std::string_view host = auth, port;
    // An IPv6 literal has colons of its own, so the port is looked for after the bracket:
    // "[::1]:8080" gives host "[::1]" and port "8080".
    if (!auth.empty() && auth.front() == '[') {
        std::size_t close = auth.find(']');
        if (close == std::string_view::npos) return a;
        host = auth.substr(0, close + 1);
        std::string_view after = auth.substr(close + 1);
        if (!after.empty()) {
            if (after.front() != ':') return a;
            port = after.substr(1);
        }
    } else if (std::size_t colon = auth.rfind(':'); colon != std::string_view::npos) {
        host = auth.substr(0, colon);
        port = auth.substr(colon + 1);
    }
    if (host.empty() || host.find_first_of(" \t") != std::string_view::npos) return a;
    a.host = std::string(host);
    // An empty port, as in "host:", counts as none written, and the scheme's own applies.
    if (!port.empty()) {
        unsigned value = 0;
        auto [p, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
        // The number must use up the whole text and lie in 1..65535: "80a", "0" and "65536" all
        // leave ok false.
        if (ec != std::errc() || p != port.data() + port.size() || value == 0 || value > 65535) return a;
        a.port = static_cast<std::uint16_t>(value);
    }
    a.ok = true;
    return a;
}

bool isMulticastIpv4(std::string_view host) {
    unsigned first = 0;
    auto [p, ec] = std::from_chars(host.data(), host.data() + host.size(), first);
    return ec == std::errc() && p != host.data() && p < host.data() + host.size() && *p == '.' &&
           first >= 224 && first <= 239;
}

}  // namespace

AddressPlan planAddress(std::string_view address) {
    AddressPlan plan;
    std::string_view text = trim(address);
    std::size_t sep = text.find("://");
    if (sep == std::string_view::npos || sep == 0) return plan;
    std::string scheme = lower(text.substr(0, sep));
    std::string_view rest = text.substr(sep + 3);
    Authority auth = splitAuthority(rest);
    if (scheme == "udp" || scheme == "rtp") {
        // "udp://@239.1.1.1:1234": the '@' marks a group to join; the host after it says which kind.
        plan.kind = AddressKind::skipped;
        // Without a usable authority the detail is the scheme itself.
        plan.detail = auth.ok && isMulticastIpv4(auth.host) ? "multicast" : scheme;
        return plan;
    }
    if (!auth.ok) return plan;
    // In small letters, so that spellings differing in case fall under one host in the check
    // loop's limit per host.
    plan.host = lower(auth.host);
    if (scheme == "http" || scheme == "https" || scheme == "rtsp") {
        plan.kind = scheme == "rtsp" ? AddressKind::rtsp : AddressKind::http;
        plan.port = auth.port.value_or(scheme == "rtsp" ? 554 : scheme == "https" ? 443 : 80);
        plan.url = escapeForRequest(text);
        return plan;
    }
    if (scheme == "rtmp" || scheme == "rtmps") {
        plan.kind = AddressKind::rtmp;
        plan.tls = scheme == "rtmps";
        plan.port = auth.port.value_or(plan.tls ? 443 : 1935);
        return plan;
    }
    // An unknown scheme returns as bad, without the host set above.
    plan.host.clear();
    return plan;
}

std::string escapeForRequest(std::string_view url) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(url.size());
    for (char ch : url) {
        // Unsigned, so that bytes from 0x80 up compare as large values and the shift below gives
        // an index of 0..15: 0xE9 becomes "%E9".
        const auto c = static_cast<unsigned char>(ch);
        // '%' is not in the set, so escaping a second time changes nothing; the check loop does so
        // with a plan's url.
        const bool escaped =
            c <= 0x20 || c >= 0x7F || std::string_view("\"<>\\^`{|}").find(ch) != std::string_view::npos;
        if (!escaped) {
            out += ch;
            continue;
        }
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 0xF];
    }
    return out;
}

bool isFetchable(std::string_view url) {
    return planAddress(url).kind == AddressKind::http;
}

}  // namespace mivuno::check
