// The seek units a renderer's AVTransport allows, from the service's own description (its SCPD): where the
// device description names that document, the reading of A_ARG_TYPE_SeekMode's allowed values, and the read
// of both once per device, each request within its deadline and each document within a size limit.
#pragma once

#include "discovery/cast_device.h"
#include "platform/stop_signal.h"
#include "upnp/device_reads.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::upnp {

// The longest SCPD read; a longer one names no unit.
inline constexpr std::size_t kScpdLimit = 64 * 1024;

// The request path of the first AVTransport service's SCPDURL (any URN domain and version) in the device
// description, resolved against its URLBase, else against descriptionPath; empty when there is none that can
// stand in a request line or the XML cannot be read.
std::string avTransportScpdPath(std::string_view descriptionXml, std::string_view descriptionPath);

// The allowed values of the state variable A_ARG_TYPE_SeekMode, each trimmed, in document order; empty when
// the SCPD cannot be read (longer than kScpdLimit, not well-formed, nested deeper than 32) or names none.
std::vector<std::string> parseSeekModes(std::string_view scpdXml);

struct SeekModesRead {
    bool answered = false;           // false: no answer in time, or stopped (not remembered)
    std::vector<std::string> modes;  // empty when the device names none or could not be read
};

struct SeekModesOptions {
    int connectMs = 3000;
    int deadlineMs = 3000;  // each of the two requests
};

// Reads the seek units of a UPnP renderer (its ip, port, host and description path from the record): the
// description, then the AVTransport's SCPD, on one connection while the device keeps it open.
SeekModesRead readSeekModes(const discovery::CastDeviceFields& device, const SeekModesOptions& options = {},
                            platform::StopSignal* stop = nullptr);

// The seek units read so far, one entry per device (by its "IP:PORT" and description path), for the program's
// run: a renderer is asked once. A device without a description address is not asked; a read that got no
// answer is not remembered, so the next seek asks again.
class SeekModeStore {
  public:
    std::vector<std::string> modesOf(const discovery::CastDeviceFields& device,
                                     const SeekModesOptions& options = {},
                                     platform::StopSignal* stop = nullptr);

  private:
    DeviceReads<SeekModesRead> reads_;
};

}  // namespace mivuno::upnp
