/*
 * Forwards each call to the cast library's function of the same name and returns its result
 * unchanged; the cast:: qualifier keeps a method from calling itself.
 */
#include "app/cast_port.h"

#include "cast/fling_cast.h"

namespace mivuno::app {

cast::PushResult LibraryCast::castToUpnpRenderer(const discovery::CastDevice& device,
                                                 const cast::MediaOffer& offer,
                                                 platform::MessageSink& messages) {
    return cast::castToUpnpRenderer(device, offer, messages);
}

cast::PushResult LibraryCast::castToFlingReceiver(const discovery::CastDevice& device,
                                                  std::string_view address) {
    return cast::castToFlingReceiver(device, address);
}

}  // namespace mivuno::app
