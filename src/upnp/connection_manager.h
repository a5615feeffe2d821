// The renderer's ConnectionManager: where its description puts the service, the GetProtocolInfo request, and
// the reading of the Sink once per device (the description, then one SOAP call, each within its deadline).
#pragma once

#include "discovery/cast_device.h"
#include "platform/stop_signal.h"
#include "upnp/device_reads.h"
#include "upnp/protocol_info.h"
#include "upnp/soap_request.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::upnp {

inline constexpr std::string_view kConnectionManagerUrn = "urn:schemas-upnp-org:service:ConnectionManager:1";

struct ServiceAddress {
    std::string controlPath;  // "/..." resolved against the description (or its URLBase)
    std::string serviceType;  // as the description names it
};

// The first <service> of the description whose type is ConnectionManager (any URN domain and version) with a
// usable control URL; nullopt when there is none or the XML cannot be read.
std::optional<ServiceAddress> connectionManagerOf(std::string_view descriptionXml,
                                                  std::string_view descriptionPath);

// POST GetProtocolInfo to the service; nullopt when the target is unsafe (see buildSoapRequest).
std::optional<std::string> getProtocolInfoRequest(const ControlTarget& target);

enum class SinkStatus {
    read,                 // the renderer answered; entries may still be an unknown Sink
    noConnectionManager,  // its description names none, or the service answered with a fault
    failed,               // an HTTP error, a closed connection, a reply that cannot be read
    noAnswer,             // the deadline passed or the read was stopped
};

struct SinkRead {
    SinkStatus status = SinkStatus::failed;
    std::string sink;  // the Sink as the renderer sent it
    std::vector<ProtocolEntry> entries;
    std::string detail;  // what happened when not read
    // Unknown unless the renderer listed what it plays.
    bool unknown() const { return status != SinkStatus::read || isUnknownSink(entries); }
};

struct SinkReadOptions {
    int connectMs = 3000;
    int deadlineMs = 5000;  // each of the two requests
};

// Reads the Sink of a UPnP renderer (its ip, port, host and description path from the record).
SinkRead readRendererSink(const discovery::CastDeviceFields& device, const SinkReadOptions& options = {},
                          platform::StopSignal* stop = nullptr);

// The Sinks read so far, one per device (by its "IP:PORT" and description path), remembered for the program's
// run: a renderer is asked once. A read that got no answer is not remembered, so the next push asks again.
class SinkStore {
  public:
    SinkRead sinkOf(const discovery::CastDeviceFields& device, const SinkReadOptions& options = {},
                    platform::StopSignal* stop = nullptr);

  private:
    DeviceReads<SinkRead> reads_;
};

}  // namespace mivuno::upnp
