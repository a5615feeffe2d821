// The one vocabulary of a device's transport: the cast library's, named in the session's namespace for the
// window and the command-line tool.
#pragma once

#include "cast/transport_state.h"

namespace mivuno::session {

using cast::TransportState;
using cast::transportStateFromText;
using cast::transportStateText;

}  // namespace mivuno::session
