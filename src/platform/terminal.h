// Whether the process's standard error is a terminal (a progress bar there, plain lines elsewhere).
#pragma once

namespace mivuno::platform {

bool stderrIsTerminal();

}  // namespace mivuno::platform
