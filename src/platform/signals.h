// The signals that end a long-running command (SIGINT, SIGTERM): blocked in every thread and taken by one
// wait, so that no worker is interrupted by them and the command ends in one place.
#pragma once

namespace mivuno::platform {

// Blocks SIGINT and SIGTERM in the calling thread and in every thread it starts from then on. Call it before
// starting threads.
void blockTerminationSignals();

// Waits until SIGINT or SIGTERM arrives (after blockTerminationSignals) and returns its number.
int waitForTerminationSignal();

}  // namespace mivuno::platform
