/*
 * Blocks SIGINT and SIGTERM and takes them with sigwait; a signal that comes before the wait stays
 * pending for it.
 */
#include "platform/signals.h"

#include <pthread.h>
#include <signal.h>

namespace mivuno::platform {

namespace {
sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}
}  // namespace

void blockTerminationSignals() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

int waitForTerminationSignal() {
    const sigset_t set = terminationSet();
    int signal = 0;
    // sigwait returns an error number on failure, so the wait is simply repeated.
    while (sigwait(&set, &signal) != 0) {
    }
    return signal;
}

}  // namespace mivuno::platform
