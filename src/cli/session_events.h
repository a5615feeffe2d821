// The command-line tool's end of a playback session: the session's events, heard on its worker, taken one by
// one on the tool's own thread, which waits for them; and a task the worker has this thread run meanwhile
// (the bridge's block of SIGINT and SIGTERM before its threads start).
#pragma once

#include "session/session.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace mivuno::cli {

class SessionEvents {
  public:
    // The session's view: every event is kept for next(). Valid while this object lives.
    session::SessionView view();
    // Waits for the next event and takes it, running each task asked for meanwhile. Every call of the session
    // ends within its deadline, so the event the tool waits for (a push's outcome, a command's result) comes.
    session::SessionEvent next();
    // Has the thread in next() run task, and waits until it has (any other thread).
    void runOnWaitingThread(const std::function<void()>& task);

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<session::SessionEvent> events_;
    const std::function<void()>* task_ = nullptr;  // asked for and not yet run
};

}  // namespace mivuno::cli
