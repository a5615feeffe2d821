/*
 * Keeps one token bucket per peer and refills it only when that peer asks: take finds or makes the
 * bucket, adds what the elapsed time earned and then spends one token, all under one lock.
 */
#include "remote/rate_limit.h"

#include <algorithm>

namespace mivuno::remote {

// A maxClients of 0 becomes 1, since take would otherwise look for a bucket to evict in an empty
// map.
RateLimit::RateLimit(double perSecond, double burst, std::size_t maxClients)
    : perSecond_(perSecond), burst_(burst), maxClients_(std::max<std::size_t>(maxClients, 1)) {}

bool RateLimit::take(const std::string& peer, Clock::time_point now) {
    std::lock_guard<std::mutex> hold(lock_);
    auto found = buckets_.find(peer);
    if (found == buckets_.end()) {
        if (buckets_.size() >= maxClients_) {
            auto oldest =
                std::min_element(buckets_.begin(), buckets_.end(),
                                 [](const auto& a, const auto& b) { return a.second.last < b.second.last; });
            buckets_.erase(oldest);
        }
        found = buckets_.emplace(peer, Bucket{burst_, now}).first;
    }
    Bucket& bucket = found->second;
    // Threads may get the lock out of the order of their times; an older now refills nothing and
    // leaves last alone.
    if (now > bucket.last) {
        const double seconds = std::chrono::duration<double>(now - bucket.last).count();
        bucket.tokens = std::min(burst_, bucket.tokens + seconds * perSecond_);
        bucket.last = now;
    }
    if (bucket.tokens < 1.0) return false;
    bucket.tokens -= 1.0;
    return true;
}

}  // namespace mivuno::remote
