// Opening a source (an address or a local file) through libavformat with the source's own headers, bounded in
// time and in what it fetches: every blocking call of the library asks the interrupt below, which ends it
// once its deadline passes, its stop flag is set or its fetch guard's bound is passed, so no open, read or
// playlist reload can hang or grow without end.
#pragma once

#include "media/av_handles.h"
#include "media/fetch_guard.h"
#include "media/source_failure.h"

#include <atomic>
#include <chrono>
#include <string>

namespace mivuno::media {

// What to read and how to ask for it: the headers go on every request (playlists, segments, keys).
struct SourceRequest {
    std::string address;  // "SCHEME://..." or a local file's path
    std::string userAgent;
    std::string referer;
    bool needsHeaders() const { return !userAgent.empty() || !referer.empty(); }
};

// The deadline, the stop flag and the fetch guard the library's blocking calls watch. The deadline can be
// moved on (each packet that arrives moves it), the stop flag is set from any thread.
class Interrupt {
  public:
    explicit Interrupt(const std::atomic<bool>* stop = nullptr) : stop_(stop) {}
    void extend(std::chrono::milliseconds span) { deadline_.store(std::chrono::steady_clock::now() + span); }
    bool timedOut() const { return std::chrono::steady_clock::now() >= deadline_.load(); }
    bool stopped() const { return stop_ && stop_->load(); }
    FetchGuard& guard() { return guard_; }
    const FetchGuard& guard() const { return guard_; }
    AVIOInterruptCB callback() { return {&Interrupt::ask, this}; }

  private:
    static int ask(void* self);
    const std::atomic<bool>* stop_;
    std::atomic<std::chrono::steady_clock::time_point> deadline_{std::chrono::steady_clock::now()};
    FetchGuard guard_;
};

// True when a header value can go on a request line as it stands: no control character but TAB (a CR or LF
// would start a header of its own).
bool isSafeHeaderValue(const std::string& value);

// True for "SCHEME://..." (anything else is a local path).
bool isAddress(const std::string& address);

// Opens and reads the stream information of the source within the interrupt's deadline and its guard's
// bounds (which it installs; every HLS request is then one of its own, without keep-alive, so that each
// passes the guard). A network address may
// use only the network protocols (http, https, tls, tcp, crypto for AES-128 segments), a local file only the
// file protocol, so no playlist can make the library read what the source did not name. A User-Agent or
// Referer that is not a safe header value is refused before anything is sent. On failure the
// context is empty and failure says why (noAnswer, notMedia, httpStatus 404, ...).
InputContext openSource(const SourceRequest& request, Interrupt& interrupt, SourceFailure& failure);

}  // namespace mivuno::media
