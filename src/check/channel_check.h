// The channel check: which sources of a list answer with what a player needs to play them. One worker thread
// runs every transfer of a run through libcurl's multi interface; the caller's thread never waits on it.
#pragma once

#include "check/check_result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace mivuno::check {

inline constexpr int kDefaultParallel = 64;
inline constexpr int kMaxParallel = 512;
inline constexpr int kDefaultTimeoutMs = 8000;
// Sources of one host checked at once unless told otherwise: providers ban bursts from one address.
inline constexpr int kDefaultPerHost = 6;
// The pause before the second try after a 429 when the server names none (Retry-After); other transient
// failures are tried again at once.
inline constexpr int kRetryPauseMs = 300;
// Bytes read at most per step: a playlist is read whole up to this (what lies beyond is not looked at), a
// media body only until its first bytes show what it is.
inline constexpr std::size_t kPlaylistCapBytes = std::size_t{256} << 10;
inline constexpr std::size_t kMediaCapBytes = std::size_t{64} << 10;
// Redirects followed per step; one more is a redirect loop.
inline constexpr int kMaxRedirects = 10;
// Playlists followed per channel (a master naming masters); one more is a playlist loop.
inline constexpr int kMaxPlaylists = 4;

struct CheckOptions {
    int parallel = kDefaultParallel;    // sources (each one transfer) at once; clamped to 1..kMaxParallel
    int perHost = kDefaultPerHost;      // sources of one host at once; clamped to 1..kMaxParallel
    int timeoutMs = kDefaultTimeoutMs;  // per source, every request and try together; at least 1
    // empty, or with a line break or NUL: "Mivuno"; a source's own User-Agent header wins
    std::string userAgent;
    bool insecure = false;  // accept any TLS certificate (self-signed, expired, other host)
    std::string caFile;     // PEM certificates TLS peers are verified against; empty: the system's
    // Segments are read on for their throughput (see check_request.h), which gives the slow verdict; false:
    // only their first bytes, as before a player's line mattered.
    bool throughput = true;
    std::size_t playlistCapBytes = kPlaylistCapBytes;
    std::size_t mediaCapBytes = kMediaCapBytes;
};

// A request header of a source, sent as written. A name that is no HTTP token or a value with a line
// break or NUL in it is not sent (it would change the request's shape).
struct Header {
    std::string name, value;
    bool operator==(const Header&) const = default;
};

// One source of a channel: its address (ANSI code page text, as the list holds it) and the headers a
// player sends with every request of it (User-Agent, Referer, ...), in their order.
struct SourceToCheck {
    std::string url;
    std::vector<Header> headers;
    bool operator==(const SourceToCheck&) const = default;
};

// One source to check and the caller's identity for it (a row's, not an index that may move).
struct CheckJob {
    CheckJob() = default;
    CheckJob(std::uint64_t jobId, SourceToCheck what) : id(jobId), source(std::move(what)) {}
    CheckJob(std::uint64_t jobId, std::string address) : id(jobId), source{std::move(address), {}} {}
    std::uint64_t id = 0;
    SourceToCheck source;
};

struct CheckProgress {
    int done = 0;
    int total = 0;
    int ok = 0, dead = 0, skipped = 0;
    int slow = 0;  // answered, but slower than their streams play
};

// Called on the check's own thread, one call at a time; they must not destroy the ChannelCheck.
struct CheckCallbacks {
    // A verdict for one job. Jobs with the same source (address and headers) are checked once and get their
    // results together.
    std::function<void(std::uint64_t id, const CheckResult& result)> result;
    // After each batch of results.
    std::function<void(const CheckProgress& progress)> progress;
    // The last call of a run; stopped is true when stop() ended it before every job had its result.
    std::function<void(bool stopped, const CheckProgress& progress)> finished;
};

class ChannelCheck {
  public:
    ChannelCheck();
    // Stops a run still going and waits for its thread (which then ends at once).
    ~ChannelCheck();
    ChannelCheck(const ChannelCheck&) = delete;
    ChannelCheck& operator=(const ChannelCheck&) = delete;

    // Starts a run on a new thread and returns at once. False (nothing started) while a run is going or
    // when no thread can be started.
    bool start(std::vector<CheckJob> jobs, CheckOptions options, CheckCallbacks callbacks);
    // Ends every transfer of the running run at once; jobs without a result get none. Any thread, also a
    // callback; returns at once.
    void stop();
    // Waits until the run has ended (its finished callback has returned). Not from a callback.
    void wait();
    bool running() const;

  private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

}  // namespace mivuno::check
