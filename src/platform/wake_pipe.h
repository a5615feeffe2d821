// A pipe that wakes one waiting thread: wake() from any thread makes readFd() readable until drain(). Meant
// for an event loop that watches readFd() (a socket notifier) and serves its own queue when it fires.
#pragma once

namespace mivuno::platform {

class WakePipe {
  public:
    // Opens the pipe, both ends non-blocking; valid() is false when the system refused.
    WakePipe();
    ~WakePipe();
    WakePipe(const WakePipe&) = delete;
    WakePipe& operator=(const WakePipe&) = delete;

    bool valid() const { return readFd_ >= 0; }
    // The end to watch for readability; -1 when not valid.
    int readFd() const { return readFd_; }
    // Makes readFd() readable. Never blocks: a full pipe means a wake-up is pending already, so a write that
    // does not fit loses nothing. Safe from any thread.
    void wake() const;
    // Takes every pending wake-up, so that readFd() is not readable until the next wake(). Never blocks.
    void drain() const;

  private:
    int readFd_ = -1;
    int writeFd_ = -1;
};

}  // namespace mivuno::platform
