// The add-a-device steps shared by the discovery threads: the duplicate tests (the host:ports the thread has
// seen, then the list's exact find) and the adding of a new record, with the local address its device was
// found through, to the device list.
#pragma once

#include "discovery/cast_device.h"
#include "discovery/device_list.h"

#include <cstddef>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace mivuno::discovery {

// The host:port (or entry) texts one discovery thread has accepted, so that a device's repeated answers cost
// no trip to the device list. Only an equal text counts as seen ("10.0.0.1:4000" is not "10.0.0.1:40000").
class SeenHostPorts {
  public:
    // True when text is new: it is then remembered. An empty text always counts as seen.
    bool accept(std::string_view text);

  private:
    // At most this many are remembered; past it every text is new here and the list's own find decides.
    static constexpr std::size_t kLimit = 4096;
    std::set<std::string, std::less<>> seen_;
};

// Adds a UPnP renderer (kind 1) with its hostPort and descriptionPath unless an entry with exactly that
// hostPort is listed. localIp is the address of ours on the interface the renderer was found through (empty
// when unknown): the record keeps it, so that a local file is offered to the renderer at an address on its
// side. Returns the attached record, null when the device counts as listed or could not be added (a text too
// long for its field, the list refused). The caller starts the description fetch on the record.
std::shared_ptr<CastDevice> addUpnpRenderer(DeviceList& list, std::string_view hostPort,
                                            std::string_view descriptionPath, std::string_view localIp = {});

// Adds a Fling receiver (kind 2) whose record is complete before its entry is added, unless an entry with
// exactly its hostPort is listed. Returns the attached record or null.
std::shared_ptr<CastDevice> addFlingReceiver(DeviceList& list, const CastDeviceFields& fields);

// Adds a Cast receiver (kind 3), complete as a Fling receiver is, unless an entry with its hostPort is
// listed.
std::shared_ptr<CastDevice> addCastReceiver(DeviceList& list, const CastDeviceFields& fields);

}  // namespace mivuno::discovery
