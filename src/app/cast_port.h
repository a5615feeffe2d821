// The cast port of the window: the push hands the selected record and what to play to it. The window uses the
// cast library; the tests put a recorder in its place. Called on the push worker (one push at a time), which
// it holds until the exchange with the device ends; messages go through the window's boxes.
#pragma once

#include "cast/upnp_cast.h"
#include "discovery/cast_device.h"
#include "platform/message_sink.h"

#include <string_view>

namespace mivuno::app {

class CastPort {
  public:
    virtual ~CastPort() = default;
    // Results as the cast library gives them. The window shows a box for every result that is not done and
    // that the library has not shown itself (PushResult::shown): a refusal, a device it could not connect to,
    // an HTTP error or a closed connection, no answer.
    virtual cast::PushResult castToUpnpRenderer(const discovery::CastDevice& device,
                                                const cast::MediaOffer& offer,
                                                platform::MessageSink& messages) = 0;
    virtual cast::PushResult castToFlingReceiver(const discovery::CastDevice& device,
                                                 std::string_view address) = 0;
};

// The cast library itself.
class LibraryCast : public CastPort {
  public:
    cast::PushResult castToUpnpRenderer(const discovery::CastDevice& device, const cast::MediaOffer& offer,
                                        platform::MessageSink& messages) override;
    cast::PushResult castToFlingReceiver(const discovery::CastDevice& device,
                                         std::string_view address) override;
};

}  // namespace mivuno::app
