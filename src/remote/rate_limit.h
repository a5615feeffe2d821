// The per-client rate limit of the remote server: a token bucket per peer address, refilled at a steady rate
// up to a burst. The clock is the caller's, so the limit is a pure function of the times it is given.
#pragma once

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace mivuno::remote {

class RateLimit {
  public:
    using Clock = std::chrono::steady_clock;

    // perSecond requests a second on average, up to burst at once; at most maxClients peers are remembered
    // (the one seen longest ago is forgotten first, and starts again with a full bucket).
    RateLimit(double perSecond, double burst, std::size_t maxClients = 256);

    // Takes one request of peer at now; false when its bucket is empty (answer 429). Safe from any thread.
    bool take(const std::string& peer, Clock::time_point now);

  private:
    struct Bucket {
        double tokens = 0;
        Clock::time_point last{};
    };
    const double perSecond_;
    const double burst_;
    const std::size_t maxClients_;
    std::mutex lock_;
    std::map<std::string, Bucket, std::less<>> buckets_;
};

}  // namespace mivuno::remote
