#include "cli/device_arg.h"

#include "cli/console.h"
#include "cli/verbs.h"
#include "discovery/discovery_run.h"
#include "discovery/ssdp_message.h"
#include "discovery/vector_device_list.h"
#include "platform/net.h"
#include "platform/work_queue.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string_view>

namespace mivuno::cli {
namespace {

struct Target {
    discovery::DeviceKind kind = 0;
    std::string ip;
    std::uint16_t port = 0;
    std::string hostPort;     // "IP:PORT" as given
    std::string controlPath;  // upnp:// only: from the "/" after the port to the end
};

// "upnp://IP:PORT/CONTROLPATH", "fling://IP:PORT" or "cast://IP:PORT" (a trailing "/" allowed). nullopt
// with a reason otherwise.
std::optional<Target> parseTarget(std::string_view text, std::string& why) {
    Target t;
    std::string_view rest;
    if (text.rfind("upnp://", 0) == 0) {
        t.kind = discovery::kUpnpRenderer;
        rest = text.substr(7);
    } else if (text.rfind("fling://", 0) == 0) {
        t.kind = discovery::kFlingReceiver;
        rest = text.substr(8);
    } else if (text.rfind("cast://", 0) == 0) {
        t.kind = discovery::kCastReceiver;
        rest = text.substr(7);
    } else {
        why =
            "the device must be upnp://IP:PORT/CONTROLPATH, fling://IP:PORT, cast://IP:PORT, "
            "http://IP:PORT/DESCRIPTION or a bare IP";
        return std::nullopt;
    }
    const std::size_t slash = rest.find('/');
    const std::string_view hostPort = rest.substr(0, slash);
    const std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    // The port is required here (splitHostPort would take 80 without one).
    const std::optional<discovery::HostAndPort> split =
        hostPort.find(':') == std::string_view::npos ? std::nullopt : discovery::splitHostPort(hostPort);
    if (!split) {
        why = "the device's address must be a dotted IPv4 address and a port from 1 to 65535, as IP:PORT";
        return std::nullopt;
    }
    t.ip = split->ip;
    t.port = static_cast<std::uint16_t>(split->port);
    t.hostPort = std::string(hostPort);
    if (t.kind == discovery::kUpnpRenderer) {
        if (path.empty()) {
            why = "a upnp:// device needs its control path: upnp://IP:PORT/CONTROLPATH";
            return std::nullopt;
        }
        t.controlPath = std::string(path);
    } else if (!path.empty() && path != "/") {
        why = t.kind == discovery::kFlingReceiver ? "a fling:// device is IP:PORT without a path"
                                                  : "a cast:// device is IP:PORT without a path";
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

// The unicast search for one device: its answers are read this long, and its description is given this
// long on top before the search is given up.
constexpr int kUnicastWindowMs = 3000;
constexpr int kDescriptionGraceMs = 5000;

// Finds the renderer at ip (port 1900) by a unicast M-SEARCH and fills record from what it answered and its
// description: the one whose AVTransport control path is controlPath, or, when that is empty, the first one
// that has a control path. With castToo, the mDNS browse runs beside it and a Cast receiver at ip counts as
// well (a bare IP names either). kExitDone, else the exit status after a message.
int findByUnicastSearch(const char* verb, const std::string& ip, const std::string& controlPath,
                        discovery::CastDevice& record, bool castToo = false, bool quiet = false) {
    auto list = std::make_shared<discovery::VectorDeviceList>();
    std::atomic<bool> ready{false};
    // The records the run reports ready, from any of its threads, taken in turn: the first that fits wins.
    // Not bounded below what the run reports (a refused report could be the one that fits).
    std::shared_ptr<discovery::CastDevice> device;  // the worker's until it is joined
    platform::WorkQueue<std::shared_ptr<discovery::CastDevice>> taker(
        std::numeric_limits<std::size_t>::max(),
        [&](std::shared_ptr<discovery::CastDevice>& reported, const platform::StopToken&) {
            const discovery::CastDeviceFields f = reported->snapshot();
            if (discovery::fieldText(f.ip) != ip) return;
            const bool cast = castToo && f.kind == discovery::kCastReceiver;
            if (!cast && (f.kind != discovery::kUpnpRenderer || f.controlPath.empty())) return;
            if (!controlPath.empty() && discovery::fieldText(f.controlPath) != controlPath) return;
            if (!device) device = reported;
            ready.store(true);
        });
    discovery::DiscoveryPorts ports;
    ports.devices = list;
    ports.messages = std::make_shared<ConsoleMessages>();
    ports.deviceReady = [&taker](const std::shared_ptr<discovery::CastDevice>& reported) {
        taker.post(reported);
    };
    discovery::DiscoveryOptions options;
    options.multicastSearch = options.ssdpListen = false;
    options.mdns = castToo;
    options.unicastSearch = {ip + ":1900"};
    options.searchWindowMs = options.mdnsWindowMs = kUnicastWindowMs;
    auto run = discovery::startDiscovery(ports, options);
    const auto until =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kUnicastWindowMs + kDescriptionGraceMs);
    while (!ready.load() && std::chrono::steady_clock::now() < until && !run->waitEnded(100)) {
    }
    run->stopAndJoin();
    taker.close();
    taker.drain();
    taker.stop();
    if (!device) {
        if (quiet) return kExitNoAnswer;
        if (castToo)
            std::fprintf(
                stderr,
                "mivuno-cli %s: no UPnP renderer at %s answered a unicast search and no Cast receiver "
                "there answered mDNS\n",
                verb, ip.c_str());
        else if (controlPath.empty())
            std::fprintf(stderr, "mivuno-cli %s: no UPnP renderer at %s answered a unicast search\n", verb,
                         ip.c_str());
        else
            std::fprintf(
                stderr,
                "mivuno-cli %s: no renderer at %s with the control path %s answered a unicast search\n", verb,
                ip.c_str(), controlPath.c_str());
        return kExitNoAnswer;
    }
    const discovery::CastDeviceFields fields = device->snapshot();
    record.update([&](discovery::CastDeviceFields& f) { f = fields; });
    return kExitDone;
}

}  // namespace

bool describeByUnicastSearch(discovery::CastDevice& record) {
    const discovery::CastDeviceFields f = record.snapshot();
    if (f.kind != discovery::kUpnpRenderer || !f.descriptionPath.empty() || f.controlPath.empty())
        return false;
    return findByUnicastSearch("", std::string(discovery::fieldText(f.ip)),
                               std::string(discovery::fieldText(f.controlPath)), record, false,
                               true) == kExitDone;
}

bool hasUrlScheme(std::string_view text) {
    const std::size_t end = text.find("://");
    if (end == std::string_view::npos || end == 0) return false;
    auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(text[0])) return false;
    for (char c : text.substr(1, end - 1))
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    return true;
}

int resolveDevice(const char* verb, const char* argument, const DeviceNeeds& needs,
                  discovery::CastDevice& record, std::string& hostPort) {
    int status = kExitDone;
    std::string named;  // the device as a message names it
    if (std::strncmp(argument, "http://", 7) == 0) {
        status = describeRenderer(verb, argument, record);
        hostPort = std::string(discovery::fieldText(record.snapshot().hostPort));
        named = std::string("the description at ") + argument;
    } else if (platform::parseIpv4(argument)) {
        status = findByUnicastSearch(verb, argument, {}, record, true);
        hostPort = std::string(discovery::fieldText(record.snapshot().hostPort));
        named = std::string("the renderer at ") + argument;
        if (status == kExitDone && record.snapshot().kind == discovery::kCastReceiver) return kExitDone;
    } else {
        std::string why;
        const std::optional<Target> target = parseTarget(argument, why);
        if (!target) return usageError(verb, why);
        if (target->kind == discovery::kFlingReceiver && !needs.fling)
            return usageError(verb, "a Fling receiver takes only push");
        if (!fillRecord(*target, record))
            return usageError(verb, "the control path is longer than 2048 characters");
        hostPort = target->hostPort;
        // A Cast receiver's volume is the receiver's own: nothing more to find.
        if (!needs.renderingControl || target->kind == discovery::kCastReceiver) return kExitDone;
        // A upnp:// line names only the AVTransport: the device with that control path at the line's host
        // is asked for the rest.
        status = findByUnicastSearch(verb, target->ip, target->controlPath, record);
        named = "the renderer at " + target->hostPort;
    }
    if (status == kExitDone && needs.renderingControl && record.snapshot().renderingControlPath.empty()) {
        std::fprintf(stderr, "mivuno-cli %s: %s names no RenderingControl service\n", verb, named.c_str());
        return kExitFailed;
    }
    return status;
}

}  // namespace mivuno::cli
