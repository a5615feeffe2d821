/*
 * Asks isatty whether descriptor STDERR_FILENO refers to a terminal.
 */
#include "platform/terminal.h"

#include <unistd.h>

namespace mivuno::platform {

bool stderrIsTerminal() {
    return ::isatty(STDERR_FILENO) == 1;
}

}  // namespace mivuno::platform
