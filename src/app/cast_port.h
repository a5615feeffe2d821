// The cast port of the window: the push hands the selected record and the address to it. The window uses the
// cast library; the tests put a recorder in its place. Called on the push worker (one push at a time), which
// it holds until the exchange with the device ends; messages go through the window's boxes.
#pragma once

#include "discovery/cast_device.h"
#include "platform/message_sink.h"

#include <string_view>

namespace mivuno::app {

class CastPort {
  public:
    virtual ~CastPort() = default;
    // Results as the cast library gives them. The window shows a box for the failures the library does not
    // show itself: a renderer it could not connect to (-1) and a Fling cast that failed (1).
    virtual int castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                                   platform::MessageSink& messages) = 0;
    virtual int castToFlingReceiver(const discovery::CastDevice& device, std::string_view address) = 0;
};

// The cast library itself.
class LibraryCast : public CastPort {
  public:
    int castToUpnpRenderer(const discovery::CastDevice& device, std::string_view address,
                           platform::MessageSink& messages) override;
    int castToFlingReceiver(const discovery::CastDevice& device, std::string_view address) override;
};

}  // namespace mivuno::app
