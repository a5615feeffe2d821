// mivuno-cli search [--seconds N] [--host IP[:PORT]]: one Search (SSDP search, SSDP listen, mDNS) against a
// console device list, printing each device on stdout once its record is complete, and the description fetch
// of a renderer that push names by its description address (http://IP:PORT/DESCRIPTION-PATH).
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/verbs.h"
#include "discovery/device_store.h"
#include "discovery/discovery_run.h"
#include "discovery/ssdp_message.h"
#include "discovery/vector_device_list.h"
#include "platform/terminal_text.h"
#include "platform/text.h"
#include "platform/work_queue.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <set>
#include <string>

namespace mivuno::cli {
namespace {

using discovery::CastDevice;
using discovery::CastDeviceFields;
using discovery::copyField;
using discovery::fieldText;

// The line a device is printed as: what `mivuno-cli push` takes as its device, a TAB, the name (UTF-8). The
// name and the control path come from the device: their control characters are shown as escapes, so they
// can never make a line or a column of their own, nor reach the terminal.
std::string deviceLine(const CastDeviceFields& f) {
    const std::string name = platform::terminalText(platform::utf16ToUtf8(fieldText(f.friendlyName)));
    if (f.kind == discovery::kFlingReceiver)
        return "fling://" + std::string(fieldText(f.hostPort)) + "\t" + name;
    if (f.kind == discovery::kCastReceiver)
        return "cast://" + std::string(fieldText(f.hostPort)) + "\t" + name;
    return "upnp://" + std::string(fieldText(f.hostPort)) + platform::terminalText(fieldText(f.controlPath)) +
           "\t" + name;
}

// Prints each record once, whichever thread reports it: the reports are posted to one worker that prints.
class Printer {
  public:
    explicit Printer(bool longLines) : long_(longLines) {}
    Printer(const Printer&) = delete;
    Printer& operator=(const Printer&) = delete;
    // Prints what was posted, then joins the worker.
    ~Printer() {
        worker_.close();
        worker_.drain();
    }
    // Any thread.
    void post(std::shared_ptr<CastDevice> record) { worker_.post(std::move(record)); }

  private:
    void print(const std::shared_ptr<CastDevice>& record) {
        if (!printed_.insert(record.get()).second) return;
        const CastDeviceFields f = record->snapshot();
        const std::string hostPort(fieldText(f.hostPort));
        // --long: a third column with the description address ("-" for a Fling or Cast receiver, or while
        // unknown).
        std::string line = deviceLine(f);
        if (long_) {
            const bool described = f.kind == discovery::kUpnpRenderer && !f.descriptionPath.empty();
            line += "\t" + (described
                                ? "http://" + hostPort + platform::terminalText(fieldText(f.descriptionPath))
                                : std::string("-"));
        }
        std::printf("%s\n", line.c_str());
        std::fflush(stdout);
        if (f.kind != discovery::kUpnpRenderer) return;
        if (fieldText(f.controlPath).empty())
            std::fprintf(stderr,
                         "mivuno-cli search: %s: no AVTransport control address (description not read)\n",
                         hostPort.c_str());
        if (const auto* icon = dynamic_cast<const discovery::ImageRecordIcon*>(f.icon.get()))
            std::fprintf(stderr, "mivuno-cli search: %s: icon %s %dx%d, %zu bytes\n", hostPort.c_str(),
                         discovery::imageKindName(icon->info().kind), icon->info().width, icon->info().height,
                         icon->bytes());
    }

    const bool long_;
    std::set<const CastDevice*> printed_;  // the worker's
    // Last: its handler uses the members above. Not bounded below the records a search may report.
    platform::WorkQueue<std::shared_ptr<CastDevice>> worker_{
        std::numeric_limits<std::size_t>::max(),
        [this](std::shared_ptr<CastDevice>& record, const platform::StopToken&) { print(record); }};
};

bool parseSeconds(const char* text, int& seconds) {
    const std::optional<long> value = wholeNumberIn(text, 1, 3600);
    if (value) seconds = static_cast<int>(*value);
    return value.has_value();
}

}  // namespace

int runSearch(int argc, char** argv) {
    int seconds = 5;
    std::optional<std::string> host;  // --host: only a unicast M-SEARCH to that address
    bool longLines = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--long") == 0) {
            longLines = true;
            continue;
        }
        if (std::strcmp(argv[i], "--seconds") == 0 && i + 1 < argc && parseSeconds(argv[i + 1], seconds)) {
            ++i;
            continue;
        }
        if (std::strcmp(argv[i], "--host") == 0 && i + 1 < argc && !host &&
            (host = discovery::unicastSearchAddress(argv[i + 1]))) {
            ++i;
            continue;
        }
        std::fprintf(
            stderr,
            "mivuno-cli search: bad argument \"%s\" (--seconds takes 1 to 3600, --host a dotted IPv4 "
            "address with an optional port; --long adds the description address)\n",
            argv[i]);
        return usageError("search");
    }
    auto list = std::make_shared<discovery::VectorDeviceList>();
    Printer printer(longLines);
    discovery::DiscoveryPorts ports;
    ports.devices = list;
    ports.icons = std::make_shared<discovery::ImageRecordIcons>();
    ports.messages = std::make_shared<ConsoleMessages>();
    ports.deviceReady = [&printer](const std::shared_ptr<CastDevice>& record) { printer.post(record); };
    // The three windows are cut to N seconds; the announcements are listened to for all N.
    discovery::DiscoveryOptions options;
    const int ms = seconds * 1000;
    options.searchWindowMs = std::min(options.searchWindowMs, ms);
    options.mdnsWindowMs = std::min(options.mdnsWindowMs, ms);
    options.listenWindowMs = ms;
    if (host) {
        options.multicastSearch = options.ssdpListen = options.mdns = false;
        options.unicastSearch = {*host};
    } else {
        options.unicastSearch = discovery::readSavedDevices(discovery::savedDevicesPath());
    }
    auto run = discovery::startDiscovery(ports, options);
    // The time is up at N seconds (plus a moment for descriptions still being read): then everything still
    // running is stopped, and whatever a record holds by then is printed.
    if (!run->waitEnded(ms + 1000)) run->stop();
    if (!run->waitEnded(5000)) std::fprintf(stderr, "mivuno-cli search: some threads did not end in time\n");
    run->stopAndJoin();
    for (const auto& entry : list->entries())
        if (entry.record) printer.post(entry.record);
    if (host && list->count() == 0) {
        std::fprintf(stderr, "mivuno-cli search: no answer from %s\n", host->c_str());
        return kExitNoAnswer;
    }
    return 0;
}

int describeRenderer(const char* verb, const char* descriptionUrl, CastDevice& record) {
    const std::string_view url(descriptionUrl);
    const std::string_view rest = url.substr(std::min<std::size_t>(7, url.size()));
    const std::size_t slash = rest.find('/');
    const std::string hostPort(rest.substr(0, slash));
    const std::string path(slash == std::string_view::npos ? "" : rest.substr(slash));
    const bool fits = record.update([&](CastDeviceFields& f) {
        f.kind = discovery::kUpnpRenderer;
        return copyField(f.hostPort, hostPort) && copyField(f.descriptionPath, path);
    });
    if (url.substr(0, 7) != "http://" || !discovery::splitHostPort(hostPort) ||
        !discovery::isRequestPath(path) || !fits) {
        std::fprintf(
            stderr,
            "mivuno-cli %s: \"%s\" is not http://IP:PORT/DESCRIPTION-PATH (a dotted IPv4 address, a path "
            "of at most 2048 characters)\n",
            verb, descriptionUrl);
        return kExitUsage;
    }
    discovery::StopSignal stop;
    discovery::fetchDeviceDescription(record, nullptr, stop);
    const CastDeviceFields f = record.snapshot();
    if (fieldText(f.controlPath).empty()) {
        // The fetch does not say whether the device refused, sent no usable description or never answered.
        std::fprintf(stderr, "mivuno-cli %s: no AVTransport control address in the description at %s\n", verb,
                     descriptionUrl);
        return kExitFailed;
    }
    std::fprintf(stderr, "mivuno-cli %s: %s\n", verb, deviceLine(f).c_str());
    return kExitDone;
}

}  // namespace mivuno::cli
