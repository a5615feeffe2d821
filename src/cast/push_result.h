// How a push to a device of any kind ended, in the one call result: done when the device took the push
// (whether it then plays is a later question); refused with the code and text of the step that refused;
// failed for an error without a refusal, a closed connection or a request that could not be sent; noAnswer
// when it did not answer in time, no connection could be made in time, or the push was stopped.
#pragma once

#include "cast/call_result.h"

namespace mivuno::cast {

struct PushResult : CallResult {
    bool connected = true;  // false: the first connection could not be made (nothing was sent or shown)
    bool shown = false;     // the failure was already shown through the message sink
};

}  // namespace mivuno::cast
