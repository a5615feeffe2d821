// How a call to a device ended: the cast library's one call result, named in the session's namespace for the
// window and the command-line tool.
#pragma once

#include "cast/call_result.h"

namespace mivuno::session {

using cast::CallOutcome;
using cast::CallResult;
using cast::explained;
using cast::plainReason;

}  // namespace mivuno::session
