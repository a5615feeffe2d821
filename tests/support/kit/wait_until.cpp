#include "wait_until.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

namespace mivuno::testkit {

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int kernelThreadId() {
    return static_cast<int>(::syscall(SYS_gettid));
}

bool threadAsleep(int tid) {
    if (tid <= 0) return false;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return false;
    // "TID (NAME) STATE ...": the name may hold blanks and parentheses, so the state follows the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos || close + 2 >= text.size()) return false;
    const char state = text[close + 2];
    return state == 'S' || state == 'D';
}

int listenBacklog(std::uint16_t port) {
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the column names
    while (std::getline(table, line)) {
        // "  N: LOCALIP:LOCALPORT REMOTEIP:REMOTEPORT ST TXQUEUE:RXQUEUE ...", all in hex; for a listener
        // (ST 0A) RXQUEUE is its accept queue.
        unsigned localPort = 0, state = 0, txQueue = 0, rxQueue = 0;
        if (std::sscanf(line.c_str(), " %*u: %*x:%x %*x:%*x %x %x:%x", &localPort, &state, &txQueue,
                        &rxQueue) != 4)
            continue;
        if (state == 0x0A && localPort == port) return static_cast<int>(rxQueue);
    }
    return -1;
}

}  // namespace mivuno::testkit
