// Helpers of the media server benchmarks: a file whose bytes follow from their offsets, child processes (our
// server host, nginx), what /proc says of a process, and loopback connections.
#pragma once

#include <sys/types.h>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>
#include "child_process.h"

namespace bench {

// The byte of the benchmark file at an offset.
inline std::uint8_t patternByte(std::uint64_t offset) {
    std::uint64_t z = (offset >> 3) + 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    return static_cast<std::uint8_t>(z >> ((offset & 7) * 8));
}
// How many of the n bytes at data differ from the file's bytes from offset on.
std::size_t patternMismatches(const char* data, std::size_t n, std::uint64_t offset);
bool writePatternFile(const std::string& path, std::uint64_t size);

// A temporary folder of the benchmarks, removed with everything in it.
class TempDir : public mivuno::testkit::TempDir {
  public:
    TempDir() : mivuno::testkit::TempDir("mivuno-bench") {}
};

// A child process with its standard output on a pipe; ended (SIGTERM, then SIGKILL after 3 s) and reaped when
// it goes, so that nginx and our server host shut down cleanly.
class Process : public mivuno::testkit::ChildProcess {
  public:
    explicit Process(const std::vector<std::string>& argv) : mivuno::testkit::ChildProcess(argv, 3000) {}
};

// From /proc/PID: resident memory now and at its peak (KiB), open descriptors; -1 when unreadable.
long residentKb(pid_t pid);
long peakResidentKb(pid_t pid);
long openDescriptors(pid_t pid);

// A connected TCP socket to 127.0.0.1:port, or -1.
int connectLoopback(std::uint16_t port);
// A port that was free a moment ago.
std::uint16_t freePort();
// Waits until something accepts on 127.0.0.1:port.
bool waitForListener(std::uint16_t port, int timeoutMs);

// The path of a program in the same folder as this one (argv0).
std::string besideSelf(const char* argv0, const std::string& program);

double nowSeconds();
double median(std::vector<double> values);

}  // namespace bench
