// mivuno-cli remote [--port N] [--list FILE] [--media DIR] [--listen ADDR]...: the remote page for phones,
// without a window, until SIGINT or SIGTERM. It listens on the machine's LAN addresses and loopback (or only
// where --listen names), prints the page's address with its token once per address, and pushes to the TVs a
// search finds the channels of the list (the saved one unless --list names another) and the files of the
// media folder, through one playback session at a time (remote_backend.h).
#include "addrlist/address_list_load.h"
#include "addrlist/vector_row_list.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/hub_addresses.h"
#include "cli/remote_backend.h"
#include "cli/verbs.h"
#include "discovery/device_store.h"
#include "platform/folder.h"
#include "platform/net.h"
#include "platform/signals.h"
#include "remote/media_folder.h"
#include "remote/remote_server.h"
#include "remote/remote_token.h"
#include "server/local_addresses.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::cli {
namespace {

struct RemoteArgs {
    std::uint16_t port = 0;  // 0: one the system picks
    std::optional<std::string> list;
    std::string media;
    std::vector<std::string> listen;  // empty: the LAN addresses and loopback
};

int usage(const std::string& why) {
    return usageError("remote", why);
}

// Every option takes a value: each step reads a name and the value after it.
int parseArgs(int argc, char** argv, RemoteArgs& args) {
    for (int i = 1; i < argc; i += 2) {
        const std::string_view a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--port") {
            const std::optional<long> port = value ? wholeNumberIn(value, 1, 65535) : std::nullopt;
            if (!port) return usage("--port takes 1 to 65535");
            args.port = static_cast<std::uint16_t>(*port);
        } else if (a == "--list") {
            if (!value || !platform::isRegularFile(value)) return usage("--list takes an existing list file");
            args.list = value;
        } else if (a == "--media") {
            if (!value || !remote::MediaFolder(value).valid()) return usage("--media takes a folder");
            args.media = value;
        } else if (a == "--listen") {
            if (!value || !platform::parseIpv4(value)) return usage("--listen takes a dotted IPv4 address");
            args.listen.emplace_back(value);
        } else {
            return usage("unknown argument " + std::string(a));
        }
    }
    return kExitDone;
}

// The channels of the list file, as `list show` reads it.
std::vector<addrlist::Channel> loadChannels(const std::string& path, bool& failed) {
    addrlist::VectorRowList rows;
    ConsoleMessages messages;
    addrlist::loadAddressList(rows, messages, path);
    failed = messages.count() != 0;
    return rows.rows();
}

}  // namespace

int runRemote(int argc, char** argv) {
    RemoteArgs args;
    if (const int parsed = parseArgs(argc, argv, args); parsed != kExitDone) return parsed;
    const std::string tokenPath = remote::tokenFilePath();
    const std::optional<std::string> token =
        tokenPath.empty() ? std::nullopt : remote::loadOrMakeToken(tokenPath);
    if (!token) {
        std::fprintf(stderr, "mivuno-cli remote: the page's token cannot be read or kept in \"%s\"\n",
                     tokenPath.c_str());
        return kExitFailed;
    }
    bool listFailed = false;
    HubOptions hub;
    hub.channels = loadChannels(args.list.value_or(addrlist::defaultListFilePath()), listFailed);
    if (listFailed) return kExitFailed;
    hub.mediaFolder = args.media;
    hub.discovery.unicastSearch = discovery::readSavedDevices(discovery::savedDevicesPath());

    std::vector<std::string> addresses = args.listen;
    if (addresses.empty()) {
        server::LocalAddressList local;
        server::enumerateLocalAddresses(local);
        addresses = hubListenAddresses(local);
    }

    // The signals that end the page are taken by the wait below; every thread started from here on has them
    // blocked.
    platform::blockTerminationSignals();
    platform::IgnoreSigpipe ignoreSigpipe;
    HubBackend backend(std::move(hub));
    remote::RemoteServerOptions options;
    options.addresses = addresses;
    options.port = args.port;
    options.token = *token;
    options.mediaFolder = args.media;
    remote::RemoteServer server(backend, options);
    if (!server.start()) {
        std::fprintf(stderr,
                     "mivuno-cli remote: the page cannot listen on port %u of any address asked for\n",
                     static_cast<unsigned>(args.port));
        return kExitFailed;
    }
    backend.start();
    for (const std::string& address : server.listening())
        std::printf("%s\n", remote::pageAddress(address, server.port(), *token).c_str());
    std::fflush(stdout);
    std::fprintf(stderr, "mivuno-cli remote: serving the remote page until SIGINT or SIGTERM\n");

    platform::waitForTerminationSignal();
    server.stop();
    backend.stop();
    return kExitDone;
}

}  // namespace mivuno::cli
