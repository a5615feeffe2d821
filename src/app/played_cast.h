// A cast port that takes every push as done, its Play sent, and sends nothing: the screenshot tool and the
// GUI-hold bench put it in the library's place to show or measure the window and its strip on their own.
#pragma once

#include "app/cast_port.h"

namespace mivuno::app {

class PlayedCast : public CastPort {
  public:
    cast::PushResult castToUpnpRenderer(const discovery::CastDevice&, const cast::MediaOffer&,
                                        platform::MessageSink&) override {
        return done();
    }
    cast::PushResult castToFlingReceiver(const discovery::CastDevice&, std::string_view) override {
        return done();
    }

  private:
    static cast::PushResult done() {
        cast::PushResult result;
        result.status = cast::PushStatus::done;
        return result;
    }
};

}  // namespace mivuno::app
