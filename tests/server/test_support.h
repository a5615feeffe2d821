// Helpers of the media server tests: a temporary folder, a file whose every byte is known from its offset, a
// plain socket client on loopback, and child processes (curl, ffprobe, mivuno-cli) that never outlive a test.
#pragma once

#include <sys/types.h>
#include "child_process.h"
#include "environment.h"
#include "server/media_server.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace server_test {

// A temporary folder of the server tests, removed with everything in it.
class TempDir : public mivuno::testkit::TempDir {
  public:
    TempDir() : mivuno::testkit::TempDir("mivuno-server-test") {}
};

// The byte of a pattern file at an offset: not periodic over any length a test uses.
char patternByte(std::uint64_t offset);
std::string patternBytes(std::uint64_t offset, std::size_t count);
// Writes a pattern file of size bytes; false on failure.
bool writePatternFile(const std::string& path, std::uint64_t size);
bool writeFile(const std::string& path, const std::string& data);
std::string readFile(const std::string& path);

// Sends the pieces one after the other (pauseMs apart, each in its own segment), then reads until the server
// closes the connection or timeoutMs passes. The bytes received.
std::string exchange(std::uint16_t port, const std::vector<std::string>& pieces, int pauseMs = 0,
                     int timeoutMs = 5000);

struct Answer {
    std::string header;  // through the empty line
    std::string body;
};
Answer splitAnswer(const std::string& raw);

// A child process with its standard output on a pipe, killed and reaped when the object goes.
using Child = mivuno::testkit::ChildProcess;

struct RunResult {
    std::optional<int> status;  // none when it did not end in time (it is then killed)
    std::string output;
};
RunResult run(const std::vector<std::string>& argv, int timeoutMs = 20000);

// A media server started for a test, with the port it listens on (0 when it did not start).
struct RunningServer {
    explicit RunningServer(const mivuno::server::MediaServerOptions& options = {});
    // Ends the server and every connection; true when all its threads ended in time.
    bool stop();
    mivuno::server::MediaServerState state;
    std::uint16_t port = 0;
};

// The digits between prefix and suffix when line is exactly prefix, digits, suffix.
std::optional<std::string> numberBetween(const std::string& line, const std::string& prefix,
                                         const std::string& suffix);

// True when the program can be found on PATH.
using mivuno::testkit::haveProgram;

// Whole milliseconds of the steady clock since start.
inline int msSince(std::chrono::steady_clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count());
}

}  // namespace server_test
