// The add-a-device steps shared by the three discovery threads: the duplicate tests (the thread's last
// accepted text, then the list's prefix find) and the adding of a new record to the device list.
#pragma once

#include "discovery/cast_device.h"
#include "discovery/device_list.h"

#include <memory>
#include <string>
#include <string_view>

namespace mivuno::discovery {

// The last host:port (or entry) text a discovery thread accepted. A new text that stands anywhere inside it
// (a substring, not only an equal text) counts as seen; an empty text always counts as seen.
class LastAccepted {
  public:
    // True when text is new: it then becomes the last accepted text.
    bool accept(std::string_view text);

  private:
    std::string last_;  // at most 199 characters, as the threads' 200-byte buffers held
};

// Adds a UPnP renderer (kind 1) with its hostPort and descriptionPath unless an entry beginning with hostPort
// is listed. Returns the attached record, null when the device counts as listed or could not be added (a
// text too long for its field, the list refused). The caller starts the description fetch on the record.
std::shared_ptr<CastDevice> addUpnpRenderer(DeviceList& list, std::string_view hostPort,
                                            std::string_view descriptionPath);

// Adds a Fling receiver (kind 2) whose record is complete before its entry is added, unless an entry
// beginning with its hostPort is listed. Returns the attached record or null.
std::shared_ptr<CastDevice> addFlingReceiver(DeviceList& list, const CastDeviceFields& fields);

}  // namespace mivuno::discovery
