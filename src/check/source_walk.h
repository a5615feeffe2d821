// The walk a player makes from a channel's address to the bytes it plays, as pure steps: what the answer to
// one request of a source (an HLS playlist, a DASH manifest, an ICY or HTTP/1.0 radio body, media, a status
// after the redirects) means for its next request, or for its verdict. No I/O: the scheduler makes the
// requests and hands their answers here.
#pragma once

#include "check/channel_address.h"
#include "check/check_result.h"
#include "check/hls_playlist.h"
#include "check/media_sniff.h"

#include <string>
#include <vector>

namespace mivuno::check {

// What one request of a source is for: the source's own address (a playlist, a manifest or media), a
// variant of a master playlist, what a media playlist or manifest names, or a protocol's first exchange.
enum class Step { probe, variant, key, init, segment, rtsp, connect };

// What a body is taken as while it comes: not known yet (before its first bytes), a playlist or a markup
// document (read whole up to the playlist cap), media (read only until the sniffer has decided) or raw
// bytes (a key or an init section: read up to the media cap).
enum class BodyMode { undecided, playlist, document, media, raw };

// The mode a step's body starts in.
BodyMode bodyModeOf(Step step);

// The answer to one request.
struct Answer {
    // none: a reply came, and status says which; else the request failed before a usable reply.
    Failure failure = Failure::none;
    int code = 0;            // the failure's number (see CheckResult::code)
    bool transient = false;  // the failure may pass: the request may be made again
    long retryAfterS = 0;    // the server's Retry-After, in seconds (0: none)
    long status = 0;         // the reply's HTTP or RTSP status; 0 without one
    BodyMode mode = BodyMode::undecided;
    std::string body;      // playlist and document: the text read; media and raw: the bytes kept
    bool whole = true;     // playlist: the text was not cut at the cap
    std::string finalUrl;  // the address after the redirects
    Sniff sniff;           // media: what the bytes showed
};

// What the walk does next.
struct Next {
    // fetch: a request; handshake: the RTMP handshake over the connection made; ok: the verdict; fail: a
    // failure that may be tried again or lead elsewhere (afterFailure); dead: the verdict, with nothing else
    // to try.
    enum class Kind { fetch, handshake, ok, fail, dead } kind = Kind::fail;
    Step step = Step::probe;  // fetch: the request's step, its address and the one tried when it fails
    std::string url, alternate;
    std::string okKind;               // ok: what plays
    Failure failure = Failure::none;  // fail and dead: why, and whether it may pass
    int code = 0;
    bool transient = false;
    long retryAfterS = 0;

    static Next fetch(Step step, std::string url, std::string alternate = {});
    static Next ok(std::string kind);
    static Next fail(Failure failure, int code = 0, bool transient = false, long retryAfterS = 0);
    static Next dead(Failure failure, int code = 0);
    static Next handshake();
};

// Whether a reply's status may pass: too many requests, or a server error.
bool isTransientStatus(long status);

// What a transient failure leads to, within the time the source has left: nothing (the walk goes on to its
// fallbacks or the verdict), a second try after pauseMs, or a wait for a slot of the host again.
struct Retry {
    enum class Kind { none, again, requeue } kind = Kind::none;
    long pauseMs = 0;
};

// A quick transient failure (refused, reset, 5xx) is tried again at once, a 429 after its Retry-After (or
// kRetryPauseMs) when that fits in msLeft; once per try. A 429 that names no pause that fits, or comes to a
// second try, while othersOnHost (we hold other connections to the host) is the host counting ours: the
// source waits for a slot again. A time-out has no time left.
Retry retryOf(const Next& failure, int msLeft, bool retried, bool othersOnHost);

// A resource a media playlist or manifest names, fetched in order; alternate is fetched when url fails.
struct Need {
    Step step = Step::segment;
    std::string url, alternate;
};

// What the walk has learnt of the stream it plays: the chosen variant's #EXT-X-STREAM-INF or the DASH
// representation's attributes, and the first segment's duration; 0 and empty where nothing said.
struct StreamFacts {
    long long bandwidth = 0;  // bits per second
    int width = 0, height = 0;
    std::string codecs;
    double segmentSeconds = 0;  // HLS: the #EXTINF of the segment fetched
    bool operator==(const StreamFacts&) const = default;
};

class SourceWalk {
  public:
    // The first request of a try: the walk starts over from the source's own address.
    Next begin(const AddressPlan& plan);
    // What the answer to the request under way means. now: the wall clock, in seconds since 1970 (a live
    // DASH manifest's segments are counted from it).
    Next answered(Answer answer, double now);
    // A failure that is not tried again: the newest segment of the live window in place of the oldest, the
    // next variant of a master playlist, or the verdict.
    Next afterFailure(const Next& failure);
    // The request under way (set by each fetch this walk returns).
    Step step() const { return step_; }
    const std::string& url() const { return url_; }
    // The server refused a range of a segment: they are asked for whole from then on, in every try.
    bool wholeSegments() const { return wholeSegments_; }
    // What is known of the stream so far, and whether its segments are encrypted (their bytes show no media).
    const StreamFacts& stream() const { return facts_; }
    bool encrypted() const { return encrypted_; }
    // Lets go of what a source with its verdict no longer needs.
    void release();

  private:
    Next fetch(Step step, std::string url, std::string alternate = {});
    Next nextNeed();
    Next afterPlaylist(const Answer& answer);
    Next afterDocument(const Answer& answer, double now);
    Next afterMedia(const Answer& answer);
    void takeVariant();  // the facts of variants_[variantAt_]

    Step step_ = Step::probe;
    std::string url_, alternate_;
    int playlists_ = 0;  // playlists gone through so far
    std::vector<std::string> variants_;
    std::vector<VariantInfo> variantInfo_;  // beside variants_
    StreamFacts facts_;
    std::size_t variantAt_ = 0;
    int variantsTried_ = 0;
    // What the media playlist or manifest names, in order (a vector: a source's state stays small when
    // there are many sources); needs_[nextNeed_] is fetched next.
    std::vector<Need> needs_;
    std::size_t nextNeed_ = 0;
    bool encrypted_ = false;  // the segments named are encrypted: their bytes show no media
    bool wholeSegments_ = false;
    const char* okKind_ = "hls";  // the verdict's kind once every need is fetched
};

}  // namespace mivuno::check
