// What a session's view heard, for the tests of the session: every event in order, and a bounded wait for
// one. Any thread may use it.
#pragma once

#include "session/session.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

namespace mivuno::session::test {

class Heard {
  public:
    SessionView view() {
        return [this](const SessionEvent& e) {
            std::lock_guard<std::mutex> hold(lock_);
            events_.push_back(e);
            changed_.notify_all();
        };
    }
    // The first event of this kind that satisfies test, waiting up to 5 s for it.
    template <typename Test>
    std::optional<SessionEvent> waitFor(SessionEvent::Kind kind, Test test) {
        std::unique_lock<std::mutex> hold(lock_);
        std::optional<SessionEvent> found;
        changed_.wait_for(hold, std::chrono::seconds(5), [&] {
            for (const SessionEvent& e : events_)
                if (e.kind == kind && test(e)) {
                    found = e;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::optional<SessionEvent> waitFor(SessionEvent::Kind kind) {
        return waitFor(kind, [](const SessionEvent&) { return true; });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_.size();
    }
    std::vector<SessionEvent> events() {
        std::lock_guard<std::mutex> hold(lock_);
        return events_;
    }

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::vector<SessionEvent> events_;
};

}  // namespace mivuno::session::test
