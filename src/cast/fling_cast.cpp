#include "cast/fling_cast.h"

#include "cast/whisperlink_message.h"

#include <cstdint>
#include <string>

namespace mivuno::cast {

int castToFlingReceiver(const discovery::CastDevice& device, std::string_view address,
                        const CastTimeouts& timeouts) {
    const discovery::CastDeviceFields fields = device.snapshot();
    const std::string message = buildSetMediaSourceCall(address);
    if (message.size() - kSetMediaSourceFixedSize > INT32_MAX) return 1;  // beyond a Thrift string's length

    platform::SocketLibrary library;
    platform::Socket socket;
    if (openDeviceConnection(socket, std::string(fieldText(fields.ip)), fields.tcpPort(), timeouts) !=
        ConnectResult::connected)
        return 1;
    // Header and call leave as two writes, header first. A write that fails is a failed cast: the receiver
    // cannot have the whole call.
    if (!sendWithin(socket, whisperlinkRequestHeader(), timeouts.ioMs)) return 1;
    if (!sendWithin(socket, message, timeouts.ioMs)) return 1;
    return shutdownSending(socket) ? 0 : 1;
}

}  // namespace mivuno::cast
