// How a push to a device of any kind ended, in the one call result: done when the device took the push
// (whether it then plays is a later question); refused with the code and text of the step that refused;
// failed for an error without a refusal, a closed connection or a request that could not be sent; noAnswer
// when it did not answer in time, no connection could be made in time, or the push was stopped. A failure the
// user is told of in words of its own (a box in the window, a line on stderr in the command-line tool) also
// says which it was.
#pragma once

#include "cast/call_result.h"

namespace mivuno::cast {

enum class PushFailure {
    none,          // the push ended as its outcome says, nothing more to tell
    noSocket,      // no socket could be made
    closedAtStop,  // the renderer closed the connection without a byte in answer to Stop
    silentAtStop,  // the renderer did not answer Stop in time
    notDelivered,  // a later request could not be delivered: not sent, no connection, or the connection
                   // closed before a byte of its reply (the renderer did not take it)
    unsafeDevice,  // the device's control path, host or service type cannot stand in a request
};

struct PushResult : CallResult {
    bool connected = true;  // false: the first connection could not be made (nothing was sent)
    PushFailure failure = PushFailure::none;
};

}  // namespace mivuno::cast
