/*
 * Keeps the callbacks in a map ordered by id, which is the order they were added in, with one
 * mutex taken by every method.
 */
#include "remote/subscribers.h"

#include <utility>

namespace mivuno::remote {

std::uint64_t Subscribers::add(Backend::ChangeCallback onChange) {
    std::lock_guard<std::mutex> hold(lock_);
    const std::uint64_t id = nextId_++;
    callbacks_.emplace(id, std::move(onChange));
    return id;
}

void Subscribers::remove(std::uint64_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    callbacks_.erase(id);
}

void Subscribers::tell() {
    std::lock_guard<std::mutex> hold(lock_);
    // The mutex is not recursive, so a callback must not call into this object.
    for (auto& [id, callback] : callbacks_) callback();
}

void Subscribers::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    callbacks_.clear();
}

std::size_t Subscribers::count() {
    std::lock_guard<std::mutex> hold(lock_);
    return callbacks_.size();
}

}  // namespace mivuno::remote
