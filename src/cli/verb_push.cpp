// mivuno-cli push: casts an address to a UPnP renderer (upnp://IP:PORT/CONTROLPATH), a Fling receiver
// (fling://IP:PORT), or a UPnP renderer named by its description address (http://..., see verb_search.cpp).
#include "cast/fling_cast.h"
#include "cast/upnp_cast.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "platform/net.h"
#include "platform/text.h"

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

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

}  // namespace

int runPush(int argc, char** argv) {
    if (argc != 3) return usage("needs a device and an address");
    const char* device = argv[1];
    const char* addressUtf8 = argv[2];
    if (std::strncmp(device, "http://", 7) == 0) return pushViaDescription(device, addressUtf8);

    std::string why;
    const std::optional<Target> target = parseTarget(device, why);
    if (!target) return usage(why.c_str());
    // The address goes to the device in the ANSI code page, as the window sends it.
    const std::string address = platform::utf8ToAnsi(addressUtf8);
    if (address.size() > kMaxAddress) return usage("the address is longer than 2547 bytes");
    discovery::CastDevice record;
    if (!fillRecord(*target, record)) return usage("the control path is longer than 99 characters");

    if (target->kind == discovery::kFlingReceiver) {
        if (cast::castToFlingReceiver(record, address) == 0) return 0;
        std::fprintf(stderr, "mivuno-cli push: the cast to %s failed\n", device);
        return 1;
    }
    ConsoleMessages messages;
    const int result = cast::castToUpnpRenderer(record, address, messages);
    if (result == -1)
        std::fprintf(stderr, "mivuno-cli push: could not connect to %s\n", target->hostPort.c_str());
    return result == 0 ? 0 : 1;
}

}  // namespace mivuno::cli
