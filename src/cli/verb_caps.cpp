// mivuno-cli caps DEVICE: what a UPnP renderer plays, as its ConnectionManager lists it: the Sink's entries
// one a line (TAB-separated: MIME type, DLNA.ORG_PN profile or "-", the protocolInfo whole), then the summary
// line "summary<TAB>hls=yes dash=no ...". A renderer without a ConnectionManager, or with an empty or
// wildcard Sink, is "unknown" throughout (exit 0: the answer is that nothing is known).
#include "cli/console.h"
#include "cli/device_arg.h"
#include "cli/verbs.h"
#include "upnp/connection_manager.h"

#include <cstdio>
#include <string>

namespace mivuno::cli {
namespace {

constexpr const char* kVerb = "caps";

}  // namespace

int runCaps(int argc, char** argv) {
    if (argc != 2) return usageError(kVerb, "wrong number of arguments");
    discovery::CastDevice record;
    std::string hostPort;
    if (const int status = resolveDevice(kVerb, argv[1], DeviceNeeds{}, record, hostPort);
        status != kExitDone)
        return status;
    const discovery::CastDeviceFields fields = record.snapshot();
    if (fieldText(fields.descriptionPath).empty()) {
        std::fprintf(stderr,
                     "mivuno-cli caps: %s names no description; give http://IP:PORT/DESCRIPTION or an IP\n",
                     argv[1]);
        return kExitUsage;
    }
    const upnp::SinkRead read = upnp::readRendererSink(fields);
    switch (read.status) {
        case upnp::SinkStatus::read:
            break;
        case upnp::SinkStatus::noConnectionManager:
            std::fprintf(stderr, "mivuno-cli caps: %s: %s\n", hostPort.c_str(), read.detail.c_str());
            break;
        case upnp::SinkStatus::failed:
            std::fprintf(stderr, "mivuno-cli caps: %s: %s\n", hostPort.c_str(), read.detail.c_str());
            return kExitFailed;
        case upnp::SinkStatus::noAnswer:
            std::fprintf(stderr, "mivuno-cli caps: no answer from %s (%s)\n", hostPort.c_str(),
                         read.detail.c_str());
            return kExitNoAnswer;
    }
    for (const upnp::ProtocolEntry& entry : read.entries)
        std::printf("%s\t%s\t%s\n", printableLine(entry.mimeType).c_str(),
                    printableLine(entry.profile).c_str(), printableLine(entry.text).c_str());
    std::printf("summary\t%s\n", upnp::sinkSummary(read.entries).c_str());
    return kExitDone;
}

}  // namespace mivuno::cli
