// mivuno-cli serve PATH: serves one file over HTTP until SIGINT or SIGTERM, printing the addresses it can be
// fetched under. mivuno-cli addresses [--device IP]: the local address list, or the address picked for a
// device.
#include "cli/verbs.h"

#include "platform/file_handle.h"
#include "platform/net.h"
#include "platform/path_text.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "server/local_addresses.h"
#include "server/media_address.h"
#include "server/media_server.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>

namespace mivuno::cli {
namespace {

// Whether path names a regular file this process can read: kExitDone when it does; kExitUsage when the path
// names nothing (or passes through something that is no folder) or names no regular file, which is bad input;
// kExitFailed when the system refuses to open a file that is there (no permission, an I/O error). why says
// what went wrong.
int servable(const char* path, std::string& why) {
    const platform::OpenedFile opened = platform::openRegularFile(path);
    why = opened.message();
    switch (opened.error) {
        case platform::FileOpenError::none:
            return kExitDone;
        case platform::FileOpenError::notRegular:
            return kExitUsage;
        case platform::FileOpenError::cannotOpen:
            break;
    }
    const bool missing = opened.systemError == static_cast<int>(std::errc::no_such_file_or_directory) ||
                         opened.systemError == static_cast<int>(std::errc::not_a_directory);
    return missing ? kExitUsage : kExitFailed;
}

}  // namespace

int runServe(int argc, char** argv) {
    if (argc != 2) return usageError("serve");
    const char* path = argv[1];
    std::string why;
    if (const int status = servable(path, why); status != kExitDone) {
        std::fprintf(stderr, "mivuno-cli serve: cannot serve \"%s\": %s\n", path, why.c_str());
        return status;
    }
    // The signals that end the server are taken by the wait below; every thread started from here on has
    // them blocked, so none of them is interrupted by one.
    platform::blockTerminationSignals();

    platform::IgnoreSigpipe ignoreSigpipe;
    server::MediaServerState state;
    server::setMediaFile(state, platform::utf8ToAnsi(path), path);
    std::uint16_t port = server::startMediaServer(state) == 0 ? server::mediaServerPort(state, 5000) : 0;
    if (port == 0) {
        std::fprintf(stderr, "mivuno-cli serve: the media server could not start\n");
        return 1;
    }
    server::LocalAddressList addresses;
    server::enumerateLocalAddresses(addresses);
    if (addresses.empty()) addresses.push_back("127.0.0.1");
    const std::string_view name = platform::pathName(path);
    for (const std::string& address : addresses)
        std::printf("%s\n", server::mediaAddress(address, port, name).c_str());
    std::fflush(stdout);

    platform::waitForTerminationSignal();
    server::shutdownMediaServer(state);
    server::waitForIdle(state, 3000);
    return 0;
}

int runAddresses(int argc, char** argv) {
    const char* device = nullptr;
    if (argc == 3 && std::strcmp(argv[1], "--device") == 0) {
        device = argv[2];
    } else if (argc != 1) {
        return usageError("addresses");
    }
    if (device && !platform::parseIpv4(device)) {
        std::fprintf(stderr, "mivuno-cli addresses: \"%s\" is no IPv4 address\n", device);
        return 2;
    }
    server::LocalAddressList addresses;
    if (server::enumerateLocalAddresses(addresses) != 0) {
        std::fprintf(stderr, "mivuno-cli addresses: the network adapters cannot be listed\n");
        return 1;
    }
    if (!device) {
        for (const std::string& address : addresses) std::printf("%s\n", address.c_str());
        return 0;
    }
    std::string picked;
    if (server::pickSubnetAddress(device, addresses, picked) != 1) {
        std::fprintf(stderr, "mivuno-cli addresses: no local address on the /24 network of %s\n", device);
        return 1;
    }
    std::printf("%s\n", picked.c_str());
    return 0;
}

}  // namespace mivuno::cli
