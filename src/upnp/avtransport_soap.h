// What every UPnP request we build must hold to: the texts a device gives us (its control path, its host)
// stand in the request line and a header as they are, so they must not be able to change the request's shape.
#pragma once

#include <string_view>

namespace mivuno::upnp {

// True when text can stand in the request line or a header value without changing the request's shape: no
// control bytes (CR, LF, NUL ...), no space, no DEL. Both controlPath and hostPort come from the device.
bool isSafeRequestField(std::string_view text);

}  // namespace mivuno::upnp
