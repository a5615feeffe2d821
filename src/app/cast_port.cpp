#include "app/cast_port.h"

#include "cast/fling_cast.h"
#include "cast/upnp_cast.h"

namespace mivuno::app {

int LibraryCast::castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                                    platform::MessageSink& messages) {
    return cast::castToUpnpRenderer(device, address, messages);
}

int LibraryCast::castToFlingReceiver(const discovery::CastDevice& device, std::string_view address) {
    return cast::castToFlingReceiver(device, address);
}

}  // namespace mivuno::app
