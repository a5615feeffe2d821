#include "wait_until.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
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

std::optional<ThreadStat> threadStat(int tid) {
    if (tid <= 0) return std::nullopt;
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return std::nullopt;
    // "TID (NAME) STATE PPID PGRP SESSION TTY TPGID FLAGS ...": the name may hold blanks and parentheses, so
    // the fields follow the last ')'.
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    std::istringstream fields(text.substr(close + 1));
    ThreadStat out;
    long skipped = 0;
    fields >> out.state;
    for (int i = 0; i < 5; ++i) fields >> skipped;
    if (!(fields >> out.flags)) return std::nullopt;
    return out;
}

bool threadAsleep(int tid) {
    const std::optional<ThreadStat> stat = threadStat(tid);
    return stat && (stat->state == 'S' || stat->state == 'D');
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

int multicastMembers(const std::string& device, const std::string& group) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(group.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d) != 4) return 0;
    // The table prints the group as the number its four bytes make in this machine's order.
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                   static_cast<std::uint8_t>(c), static_cast<std::uint8_t>(d)};
    std::uint32_t wanted = 0;
    std::memcpy(&wanted, bytes, sizeof wanted);
    std::ifstream table("/proc/net/igmp");
    std::string line;
    std::getline(table, line);  // the column names
    bool inDevice = false;
    while (std::getline(table, line)) {
        // "IDX\tDEVICE    : COUNT ..." opens a device; "\t\t\t\tGROUP USERS TIMER\t\tREPORTER" follow it.
        if (!line.empty() && line[0] != '\t') {
            char name[64] = {};
            inDevice = std::sscanf(line.c_str(), "%*d %63s", name) == 1 && device == name;
            continue;
        }
        unsigned joined = 0, users = 0;
        if (inDevice && std::sscanf(line.c_str(), " %x %u", &joined, &users) == 2 && joined == wanted)
            return static_cast<int>(users);
    }
    return 0;
}

}  // namespace mivuno::testkit
