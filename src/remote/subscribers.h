// The subscribers of a backend's state changes (Backend::subscribe), kept for any backend: each told in
// turn, none told once its unsubscribe has returned.
#pragma once

#include "remote/backend.h"

#include <cstdint>
#include <map>
#include <mutex>

namespace mivuno::remote {

class Subscribers {
  public:
    std::uint64_t add(Backend::ChangeCallback onChange);
    // Once it returns, that callback is never called again (it waits for a telling in progress).
    void remove(std::uint64_t id);
    // Calls every callback (any thread; never while holding what a callback could wait on).
    void tell();
    // Removes every callback.
    void clear();
    std::size_t count();

  private:
    // Held while the callbacks run, so that none runs once remove has returned.
    std::mutex lock_;
    std::map<std::uint64_t, Backend::ChangeCallback> callbacks_;
    std::uint64_t nextId_ = 1;
};

}  // namespace mivuno::remote
