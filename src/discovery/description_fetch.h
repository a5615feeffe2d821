// The description fetch of a UPnP renderer's record: fills ip and port from hostPort, fetches the device
// description, takes its control paths, service types and friendly name, and fetches the first icon through
// the icon port.
#pragma once

#include "discovery/cast_device.h"
#include "discovery/icon_maker.h"
#include "platform/stop_signal.h"

#include <cstddef>

namespace mivuno::discovery {

using platform::StopSignal;

struct DescriptionTimeouts {
    int connectMs = 3000;  // each connection to the device
    int receiveMs = 5000;  // the whole reading of each reply (and each send)
};

// Descriptions are read to their Content-Length, the device's close, or this many bytes.
inline constexpr std::size_t kDescriptionLimit = 64 * 1024;
// An icon larger than this gives no icon.
inline constexpr std::size_t kIconLimit = 1024 * 1024;

// Runs on the record's own description thread (or, in mivuno-cli push, on the caller's). Shows nothing; a
// failed step leaves the fields it would have filled as they were: a device that answers the description
// request with a non-2xx status keeps no control path (it stays listed, but a push to it is refused). The
// icon is requested on the description's connection while the device keeps it open, else on a new one. icons
// may be null (no icon is fetched).
void fetchDeviceDescription(CastDevice& record, IconMaker* icons, StopSignal& stop,
                            const DescriptionTimeouts& timeouts = {});

}  // namespace mivuno::discovery
