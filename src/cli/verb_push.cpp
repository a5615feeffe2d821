// mivuno-cli push: casts an address to a UPnP renderer (upnp://IP:PORT/CONTROLPATH), a Fling receiver
// (fling://IP:PORT), or a UPnP renderer named by its description address (http://..., see verb_search.cpp).
// In place of an address, a local file: served by the media server on the local address facing the device,
// that address pushed, and the file served until SIGINT or SIGTERM.
#include "cast/fling_cast.h"
#include "cast/upnp_cast.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "discovery/ssdp_message.h"
#include "platform/net.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "server/local_file_offer.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace mivuno::cli {
namespace {

// The window's address buffer holds 2548 bytes with its terminator.
constexpr std::size_t kMaxAddress = 2547;

struct Target {
    discovery::DeviceKind kind = 0;
    std::string ip;
    std::uint16_t port = 0;
    std::string hostPort;     // "IP:PORT" as given
    std::string controlPath;  // upnp:// only: from the "/" after the port to the end
};

std::optional<std::uint16_t> parsePort(std::string_view text) {
    if (text.empty() || text.size() > 5) return std::nullopt;
    unsigned value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    if (value == 0 || value > 65535) return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

// "upnp://IP:PORT/CONTROLPATH" or "fling://IP:PORT" (a trailing "/" allowed). nullopt with a reason
// otherwise.
std::optional<Target> parseTarget(std::string_view text, std::string& why) {
    Target t;
    std::string_view rest;
    if (text.rfind("upnp://", 0) == 0) {
        t.kind = discovery::kUpnpRenderer;
        rest = text.substr(7);
    } else if (text.rfind("fling://", 0) == 0) {
        t.kind = discovery::kFlingReceiver;
        rest = text.substr(8);
    } else {
        why = "the device must be upnp://IP:PORT/CONTROLPATH, fling://IP:PORT or http://IP:PORT/DESCRIPTION";
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view hostPort = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    const std::size_t colon = hostPort.rfind(':');
    const std::optional<std::uint16_t> port =
        colon == std::string_view::npos ? std::nullopt : parsePort(hostPort.substr(colon + 1));
    if (!port || !platform::parseIpv4(hostPort.substr(0, colon))) {
        why = "the device's address must be a dotted IPv4 address and a port from 1 to 65535, as IP:PORT";
        return std::nullopt;
    }
    t.ip = std::string(hostPort.substr(0, colon));
    t.port = *port;
    t.hostPort = std::string(hostPort);
    if (t.kind == discovery::kUpnpRenderer) {
        if (path.empty()) {
            why = "a upnp:// device needs its control path: upnp://IP:PORT/CONTROLPATH";
            return std::nullopt;
        }
        t.controlPath = std::string(path);
    } else if (!path.empty() && path != "/") {
        why = "a fling:// device is IP:PORT without a path";
        return std::nullopt;
    }
    return t;
}

// The record a discovery would have made for the target; false when a text does not fit its field.
bool fillRecord(const Target& t, discovery::CastDevice& device) {
    return device.update([&](discovery::CastDeviceFields& f) {
        f.kind = t.kind;
        f.port = t.port;
        return discovery::copyField(f.ip, t.ip) && discovery::copyField(f.hostPort, t.hostPort) &&
               discovery::copyField(f.controlPath, t.controlPath);
    });
}

int usage(const char* why) {
    std::fprintf(stderr, "mivuno-cli push: %s\n", why);
    return usageError("push");
}

// "SCHEME://..." with a scheme as RFC 3986 spells it (a letter, then letters, digits, '+', '-', '.').
bool hasUrlScheme(std::string_view text) {
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0])) return false;
    for (char c : text.substr(1, end - 1))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

// Fills the record from the device argument; 0, or the exit status after a message.
int resolveDevice(const char* device, discovery::CastDevice& record, std::string& hostPort) {
    if (std::strncmp(device, "http://", 7) == 0) {
        const int described = describeRenderer(device, record);
        hostPort = std::string(discovery::fieldText(record.snapshot().hostPort));
        return described;
    }
    std::string why;
    const std::optional<Target> target = parseTarget(device, why);
    if (!target) return usage(why.c_str());
    if (!fillRecord(*target, record)) return usage("the control path is longer than 2048 characters");
    hostPort = target->hostPort;
    return kExitDone;
}

// Pushes address (ANSI) to the record's device: 0 when the device took it, else 1 after a message.
int pushAddress(const discovery::CastDevice& record, const std::string& hostPort,
                const std::string& address) {
    if (record.snapshot().kind == discovery::kFlingReceiver) {
        if (cast::castToFlingReceiver(record, address) == 0) return kExitDone;
        std::fprintf(stderr, "mivuno-cli push: the cast to %s failed\n", hostPort.c_str());
        return kExitFailed;
    }
    ConsoleMessages messages;
    // The cast library's results do not tell a time-out from a refusal: both are 1 here.
    const int result = cast::castToUpnpRenderer(record, address, messages);
    if (result == -1) std::fprintf(stderr, "mivuno-cli push: could not connect to %s\n", hostPort.c_str());
    return result == 0 ? kExitDone : kExitFailed;
}

// Serves the file on the address facing the device, pushes that address, prints it and serves until SIGINT
// or SIGTERM. A push the device does not take ends the serving at once.
int pushFile(const discovery::CastDevice& record, const std::string& hostPort, const char* path) {
    const discovery::CastDeviceFields device = record.snapshot();
    std::string deviceIp(discovery::fieldText(device.ip));
    if (deviceIp.empty()) {
        if (auto split = discovery::splitHostPort(discovery::fieldText(device.hostPort)))
            deviceIp = split->ip;
    }
    platform::SocketLibrary library;
    server::LocalFileOffer offer;
    offer.listLocalAddresses();
    const server::Offer offered = offer.offer(deviceIp, platform::utf8ToAnsi(path), path);
    if (offered.status == server::OfferStatus::noLocalAddress) {
        std::fprintf(stderr, "mivuno-cli push: this machine has no network address to serve %s on\n", path);
        return kExitFailed;
    }
    if (offered.status == server::OfferStatus::serverNotStarted) {
        std::fprintf(stderr, "mivuno-cli push: the media server could not start\n");
        return kExitFailed;
    }
    const int pushed = pushAddress(record, hostPort, offered.address);
    if (pushed != kExitDone) {
        offer.withdraw();
        server::waitForIdle(offer.mediaServer(), 3000);
        return pushed;
    }
    std::printf("%s\n", offered.address.c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "mivuno-cli push: serving %s until SIGINT or SIGTERM\n", path);
    platform::waitForTerminationSignal();
    offer.withdraw();
    server::waitForIdle(offer.mediaServer(), 3000);
    return kExitDone;
}

}  // namespace

int runPush(int argc, char** argv) {
    if (argc != 3) return usage("needs a device and an address or a file");
    const char* deviceArg = argv[1];
    const char* second = argv[2];
    const bool isFile = !hasUrlScheme(second);
    if (isFile) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::path(second), error)) {
            std::fprintf(
                stderr,
                "mivuno-cli push: \"%s\" is neither an address (SCHEME://...) nor an existing regular "
                "file\n",
                second);
            return kExitUsage;
        }
        // Before any thread starts (the description fetch, the media server): the signals that end the
        // serving are taken by one wait in pushFile.
        platform::blockTerminationSignals();
    }
    // The address goes to the device in the ANSI code page, as the window sends it.
    const std::string address = isFile ? std::string() : platform::utf8ToAnsi(second);
    if (address.size() > kMaxAddress) return usage("the address is longer than 2547 bytes");

    discovery::CastDevice record;
    std::string hostPort;
    if (const int resolved = resolveDevice(deviceArg, record, hostPort); resolved != kExitDone)
        return resolved;
    if (isFile) return pushFile(record, hostPort, second);
    return pushAddress(record, hostPort, address);
}

}  // namespace mivuno::cli
