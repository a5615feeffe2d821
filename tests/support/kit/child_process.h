// Child processes and temporary folders for tests and benchmarks: a program started with its standard output
// on a pipe that never outlives its owner, and a folder removed with everything in it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace mivuno::testkit {

class ChildProcess {
  public:
    // argv[0] is looked up on PATH; started() is false when it could not start. When the object goes, a child
    // still running is asked to end (SIGTERM) and given endGraceMs before it is killed; 0 kills it at once.
    explicit ChildProcess(const std::vector<std::string>& argv, int endGraceMs = 0);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // One line of its output (without the line end), waiting at most timeoutMs.
    std::optional<std::string> readLine(int timeoutMs);
    // Everything until it closes its output, at most timeoutMs.
    std::string readAll(int timeoutMs);
    bool alive();
    void signal(int sig);
    // Its exit status once it has ended within timeoutMs (128 + signal number when a signal ended it).
    std::optional<int> wait(int timeoutMs);
    // SIGTERM, then wait up to timeoutMs: its exit status, or nullopt when it had to be killed.
    std::optional<int> stop(int timeoutMs);

  private:
    pid_t pid_ = 0;
    int out_ = -1;
    int endGraceMs_ = 0;
    std::string pending_;
};

class TempDir {
  public:
    // A new folder /tmp/PREFIX-XXXXXX; path() is empty when it could not be made.
    explicit TempDir(const std::string& prefix);
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

  private:
    std::string path_;
};

}  // namespace mivuno::testkit
