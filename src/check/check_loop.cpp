#include "check/check_loop.h"

#include "check/channel_address.h"
#include "check/check_request.h"
#include "check/rtmp_handshake.h"
#include "check/source_rank.h"
#include "check/source_walk.h"
#include "media/segment_streams.h"
#include "platform/deadline.h"
#include "platform/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <unordered_map>

namespace mivuno::check {

void LoopControl::requestStop() {
    stop_.store(true);
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

void LoopControl::attach(void* multi) {
    std::lock_guard<std::mutex> lock(mutex_);
    multi_ = multi;
}

struct HostQueue;

// One source of the run (an address with its headers) and the jobs that asked for it.
struct Source {
    std::vector<std::uint64_t> ids;
    AddressPlan plan;
    curl_slist* headers = nullptr;
    HostQueue* host = nullptr;  // while it runs
    // Its first request, the end of its time (every try together), its second try, and when the request
    // under way gets a second one beside it if it is still silent.
    std::chrono::steady_clock::time_point started, deadline, retryAt, hedgeAt;
    SourceWalk walk;
    Transfer* current = nullptr;        // the request under way (its twin hangs on it)
    std::uint32_t requests = 0;         // requests started so far, to tell a hedge's turn is still due
    bool retried = false;               // this is the source's second try
    bool untrustedCertificate = false;  // the step under way failed only on the peer's certificate
    CheckResult quality;   // how its media came and what it is (the quality fields only), from this try
    MediaReading reading;  // how its last media body came
};

// The sources of one host (a name and port, as libcurl counts its connections).
struct HostQueue {
    std::deque<Source*> waiting;
    int active = 0;  // sources running
    int hedges = 0;  // second requests beside a silent one
    int limit = 0;   // sources at once: the per-host cap, lowered when the host says we ask too much of it
    bool ready = false;  // in the loop's queue of hosts with a source that may start
};

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait of the loop; curl's own timers, the stop's wake-up and due retries end it sooner.
constexpr int kPollMs = 1000;

// A request that gets a second one beside it when it is still silent at hedgeAt (its source's, while the
// source's request count is still this one's).
struct HedgeTurn {
    Source* source = nullptr;
    std::uint32_t request = 0;
};

// An RTMP handshake under way over a transfer's connection.
struct Handshake {
    Transfer* transfer = nullptr;
    RtmpHandshake exchange;
};

std::string sourceKey(const SourceToCheck& s) {
    std::string key = s.url;
    for (const Header& h : s.headers) key += '\n' + h.name + ':' + h.value;
    return key;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

CheckOptions clamped(CheckOptions options) {
    options.parallel = std::clamp(options.parallel, 1, kMaxParallel);
    options.perHost = std::clamp(options.perHost, 1, kMaxParallel);
    options.timeoutMs = std::max(options.timeoutMs, 1);
    // A line break or NUL would end the header and start another one: such a user agent is not sent.
    if (options.userAgent.empty() ||
        options.userAgent.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
        options.userAgent = "Mivuno";
    return options;
}

// How the request of the step a source's walk is at measures the line: a segment is read on for its
// throughput (when the run measures it); the first bytes of a segment, or of a source that is media itself,
// are kept to read its streams from when the playlist or manifest did not say.
MeasurePlan measurePlanOf(const SourceWalk& walk, bool throughput) {
    MeasurePlan plan;
    const StreamFacts& facts = walk.stream();
    if (walk.step() == Step::segment) {
        plan.on = throughput;
        plan.bitrate = facts.bandwidth > 0 ? static_cast<std::uint64_t>(facts.bandwidth) : 0;
        plan.segmentSeconds = facts.segmentSeconds;
        plan.anyBytes = walk.encrypted();
        plan.keepForStreams = facts.height == 0 && !walk.encrypted();
    } else if (walk.step() == Step::probe) {
        plan.keepForStreams = true;
    }
    return plan;
}

// What a media body tells of the line and the stream, beside what the walk knows of it.
void noteQuality(CheckResult& quality, const MediaReading& reading, const Answer& answer,
                 const SourceWalk& walk, std::chrono::steady_clock::time_point started) {
    const StreamFacts& facts = walk.stream();
    quality.firstByteMs = static_cast<std::int32_t>(std::max<long long>(
        0, std::chrono::duration_cast<std::chrono::milliseconds>(reading.firstByte - started).count()));
    quality.bytesPerSecond = reading.bytesPerSecond;
    quality.bitrate = facts.bandwidth > 0 ? static_cast<std::uint64_t>(facts.bandwidth) : 0;
    if (quality.bitrate == 0 && facts.segmentSeconds > 0 && reading.segmentBytes > 0)
        quality.bitrate =
            static_cast<std::uint64_t>(static_cast<double>(reading.segmentBytes) * 8 / facts.segmentSeconds);
    quality.width = facts.width;
    quality.height = facts.height;
    quality.codecs = facts.codecs;
    if (facts.height > 0 || answer.sniff.status != SniffStatus::media) return;
    media::SegmentStreams streams = media::readSegmentStreams(answer.body);
    quality.width = streams.width;
    quality.height = streams.height;
    if (quality.codecs.empty()) quality.codecs = std::move(streams.codecs);
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// The scheduler of one run: sources wait per host and start round robin over the hosts, at most parallel at
// once and perHost of one host; each source's requests follow its walk, all within the source's time-out. A
// quick transient failure (refused, reset, 5xx, a 429 whose Retry-After fits in the time left) is tried once
// more at once; a request still silent halfway through the time it had gets a second one beside it, and the
// first answer wins; a 429 while we hold other connections to the host lowers that host's cap for the rest
// of the run, and the source waits for a slot again.
class Loop {
  public:
    Loop(const CheckOptions& options, const CheckCallbacks& callbacks, LoopControl& control)
        : options_(clamped(options)), callbacks_(callbacks), control_(control), setup_(options_) {
        multi_ = curl_multi_init();
        if (multi_) {
            // The loop keeps to the cap per host itself; this holds it also where a playlist leads to
            // another host.
            curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(options_.perHost));
            // Requests to a server that offers HTTP/2 share its connections.
            curl_multi_setopt(multi_, CURLMOPT_PIPELINING, CURLPIPE_MULTIPLEX);
        }
    }

    ~Loop() {
        control_.attach(nullptr);
        for (auto& t : transfers_) {
            if (t->source) curl_multi_remove_handle(multi_, t->easy);
            curl_easy_cleanup(t->easy);
        }
        for (auto& s : sources_) curl_slist_free_all(s->headers);
        curl_multi_cleanup(multi_);
    }

    LoopEnd run(const std::vector<CheckJob>& jobs);

  private:
    void enqueue(const std::vector<CheckJob>& jobs);
    void finish(Source& s, Verdict verdict, Failure failure, int code, std::string kind,
                Clock::time_point endedAt = Clock::now());
    void admitReady();
    void begin(Source& s);
    Transfer* takeTransfer();
    void release(Transfer* t);
    void act(Source& s, const Next& next, Clock::time_point endedAt);
    void startStep(Source& s);
    void failed(Source& s, const Next& failure, Clock::time_point endedAt);
    bool tryAgain(Source& s, const Next& failure);
    void requeue(Source& s);
    void startHedges();
    bool hedgeRoom(const HostQueue& h) const;
    void onDone(Transfer* t, CURLcode code);
    bool settleTwins(Transfer* t, const Answer& answer);
    void driveHandshakes();
    void startRetries();
    void waitForWork(std::vector<curl_waitfd>& extra);
    int waitMs() const;

    CheckOptions options_;
    const CheckCallbacks& callbacks_;
    LoopControl& control_;
    RequestSetup setup_;
    CURLM* multi_ = nullptr;
    std::vector<std::unique_ptr<Source>> sources_;
    std::unordered_map<std::string, HostQueue> hosts_;
    std::deque<HostQueue*> readyHosts_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<Transfer*> idle_;
    std::vector<Source*> retrying_;
    std::vector<Handshake> handshakes_;
    std::vector<HedgeTurn> hedgeTurns_;
    int hedges_ = 0;  // second requests running
    int active_ = 0;  // sources started and without a verdict (also while they wait to try again)
    CheckProgress progress_;
    bool reported_ = false;  // results came since the last progress call
};

void Loop::finish(Source& s, Verdict verdict, Failure failure, int code, std::string kind,
                  Clock::time_point endedAt) {
    CheckResult result;
    result.verdict = verdict;
    result.failure = verdict == Verdict::dead ? failure : Failure::none;
    result.code = verdict == Verdict::dead ? code : 0;
    result.kind = std::move(kind);
    result.untrustedCertificate = verdict == Verdict::dead && s.untrustedCertificate;
    if (verdict == Verdict::ok || verdict == Verdict::slow) {
        result.firstByteMs = s.quality.firstByteMs;
        result.bytesPerSecond = s.quality.bytesPerSecond;
        result.bitrate = s.quality.bitrate;
        result.width = s.quality.width;
        result.height = s.quality.height;
        result.codecs = std::move(s.quality.codecs);
    }
    if (s.started != Clock::time_point() && endedAt > s.started) {
        result.ms = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - s.started).count());
    }
    for (std::uint64_t id : s.ids) {
        ++progress_.done;
        ++(verdict == Verdict::ok     ? progress_.ok
           : verdict == Verdict::slow ? progress_.slow
           : verdict == Verdict::dead ? progress_.dead
                                      : progress_.skipped);
        if (callbacks_.result) callbacks_.result(id, result);
    }
    reported_ = true;
    // A source with its verdict keeps nothing of its steps.
    s.walk.release();
    if (HostQueue* h = s.host) {
        s.host = nullptr;
        --active_;
        --h->active;
        if (!h->waiting.empty() && !h->ready) {
            h->ready = true;
            readyHosts_.push_back(h);
        }
    }
}

Transfer* Loop::takeTransfer() {
    if (!idle_.empty()) {
        Transfer* t = idle_.back();
        idle_.pop_back();
        return t;
    }
    auto t = std::make_unique<Transfer>();
    t->easy = curl_easy_init();
    if (!t->easy) return nullptr;
    transfers_.push_back(std::move(t));
    return transfers_.back().get();
}

void Loop::release(Transfer* t) {
    curl_multi_remove_handle(multi_, t->easy);
    if (t->hedge) {
        --hedges_;
        if (t->source && t->source->host) --t->source->host->hedges;
    }
    if (t->source && t->source->current == t) t->source->current = nullptr;
    if (t->step == Step::connect || t->step == Step::rtsp) {
        // A connect-only or RTSP handle keeps its connection for itself; a new handle lets it go.
        curl_easy_cleanup(t->easy);
        t->easy = curl_easy_init();
    }
    t->source = nullptr;
    t->handshaking = false;
    std::string().swap(t->body);
    if (t->easy) {
        idle_.push_back(t);
    } else {
        transfers_.erase(std::find_if(transfers_.begin(), transfers_.end(),
                                      [t](const auto& owned) { return owned.get() == t; }));
    }
}

void Loop::admitReady() {
    while (active_ < options_.parallel && !readyHosts_.empty()) {
        HostQueue* h = readyHosts_.front();
        readyHosts_.pop_front();
        h->ready = false;
        if (h->waiting.empty() || h->active >= h->limit) continue;
        Source* s = h->waiting.front();
        h->waiting.pop_front();
        ++h->active;
        ++active_;
        s->host = h;
        if (!h->waiting.empty() && h->active < h->limit) {
            h->ready = true;
            readyHosts_.push_back(h);  // round robin: the next host's source goes first
        }
        // The source's time runs from its first request: the wait for a slot is not its own.
        s->started = Clock::now();
        s->deadline = s->started + std::chrono::milliseconds(options_.timeoutMs);
        begin(*s);
    }
}

void Loop::begin(Source& s) {
    s.quality = {};
    s.reading = {};
    act(s, s.walk.begin(s.plan), Clock::now());
}

void Loop::act(Source& s, const Next& next, Clock::time_point endedAt) {
    switch (next.kind) {
        case Next::Kind::fetch:
            return startStep(s);
        case Next::Kind::handshake:
            return;  // onDone keeps the transfer's connection for it
        case Next::Kind::ok:
            return finish(s, speedVerdict(s.reading.bytes, s.reading.tookUs, s.quality.bitrate),
                          Failure::none, 0, next.okKind, endedAt);
        case Next::Kind::fail:
            return failed(s, next, endedAt);
        case Next::Kind::dead:
            return finish(s, Verdict::dead, next.failure, next.code, {}, endedAt);
    }
}

// Starts the request the walk is at.
void Loop::startStep(Source& s) {
    const Step step = s.walk.step();
    const std::string& url = s.walk.url();
    s.untrustedCertificate = false;
    const int left = platform::msLeft(s.deadline);
    if (left == 0) return failed(s, Next::fail(Failure::timeout, 0, true), Clock::now());
    if (step != Step::rtsp && step != Step::connect && !isFetchable(url))
        return failed(s, Next::fail(Failure::badAddress), Clock::now());
    Transfer* t = takeTransfer();
    if (!t) return finish(s, Verdict::dead, Failure::outOfMemory, 0, {});
    t->source = &s;
    setup_.prepare(*t, step, url, s.headers, left, s.walk.wholeSegments(),
                   measurePlanOf(s.walk, options_.throughput));
    t->added = Clock::now();
    if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
        release(t);
        return finish(s, Verdict::dead, Failure::outOfMemory, 0, {});
    }
    s.current = t;
    ++s.requests;
    // A connection of its own (RTSP, RTMP) is not doubled: only HTTP requests get a second one.
    if (step == Step::rtsp || step == Step::connect) return;
    s.hedgeAt = t->added + (s.deadline - t->added) / 2;
    hedgeTurns_.push_back({&s, s.requests});
}

bool Loop::hedgeRoom(const HostQueue& h) const {
    return h.active + h.hedges < h.limit && active_ + hedges_ < options_.parallel;
}

// Starts a second request beside each request still silent at its turn, where the caps leave room.
void Loop::startHedges() {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < hedgeTurns_.size();) {
        Source& s = *hedgeTurns_[i].source;
        const bool stale = s.requests != hedgeTurns_[i].request || !s.current || !s.host;
        if (!stale && s.hedgeAt > now) {
            ++i;
            continue;
        }
        hedgeTurns_[i] = hedgeTurns_.back();
        hedgeTurns_.pop_back();
        if (stale || s.current->twin || !silentSoFar(*s.current) || !hedgeRoom(*s.host)) continue;
        const int left = platform::msLeft(s.deadline);
        Transfer* t = left > 0 ? takeTransfer() : nullptr;
        if (!t) continue;
        t->source = &s;
        setup_.prepare(*t, s.walk.step(), s.walk.url(), s.headers, left, s.walk.wholeSegments(),
                       measurePlanOf(s.walk, options_.throughput));
        t->added = now;
        if (curl_multi_add_handle(multi_, t->easy) != CURLM_OK) {
            release(t);
            continue;
        }
        t->hedge = true;
        ++hedges_;
        ++s.host->hedges;
        t->twin = s.current;
        s.current->twin = t;
    }
}

void Loop::failed(Source& s, const Next& failure, Clock::time_point endedAt) {
    if (tryAgain(s, failure)) return;
    act(s, s.walk.afterFailure(failure), endedAt);
}

// Whether a transient failure is tried again (retryOf): a second try, or a wait for a slot of the host.
bool Loop::tryAgain(Source& s, const Next& failure) {
    if (control_.stopRequested()) return false;
    const Retry retry =
        retryOf(failure, platform::msLeft(s.deadline), s.retried, s.host && s.host->active > 1);
    if (retry.kind == Retry::Kind::requeue) requeue(s);
    if (retry.kind != Retry::Kind::again) return retry.kind == Retry::Kind::requeue;
    s.retried = true;
    s.retryAt = Clock::now() + std::chrono::milliseconds(retry.pauseMs);
    retrying_.push_back(&s);
    return true;
}

// The source gives its slot back and waits for one again, first of its host; the host's cap comes down to
// the connections it did serve at once. Its time starts over when it has a slot.
void Loop::requeue(Source& s) {
    HostQueue& h = *s.host;
    h.limit = std::max(1, h.active - 1);
    s.host = nullptr;
    --h.active;
    --active_;
    s.started = {};
    s.retried = false;
    h.waiting.push_front(&s);
}

void Loop::startRetries() {
    const Clock::time_point now = Clock::now();
    for (std::size_t i = 0; i < retrying_.size();) {
        Source* s = retrying_[i];
        if (s->retryAt > now) {
            ++i;
            continue;
        }
        retrying_[i] = retrying_.back();
        retrying_.pop_back();
        // The second try starts over from the source's own address, within the time the source has left.
        begin(*s);
    }
}

void Loop::driveHandshakes() {
    for (std::size_t i = 0; i < handshakes_.size();) {
        Transfer* t = handshakes_[i].transfer;
        RtmpHandshake& exchange = handshakes_[i].exchange;
        Source& s = *t->source;
        RtmpHandshake::State state = exchange.drive(t->easy);
        Next failure = Next::fail(exchange.failure(), 0, exchange.transient());
        if (state == RtmpHandshake::State::going && platform::msLeft(s.deadline) == 0) {
            state = RtmpHandshake::State::failed;
            failure = Next::fail(Failure::timeout, 0, true);
        }
        if (state == RtmpHandshake::State::going) {
            ++i;
            continue;
        }
        handshakes_[i] = std::move(handshakes_.back());
        handshakes_.pop_back();
        const Clock::time_point endedAt = Clock::now();
        release(t);
        if (state == RtmpHandshake::State::done) {
            finish(s, Verdict::ok, Failure::none, 0, "rtmp", endedAt);
        } else {
            failed(s, failure, endedAt);
        }
    }
}

int Loop::waitMs() const {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(kPollMs);
    for (const Source* s : retrying_) until = std::min(until, s->retryAt);
    for (const Handshake& h : handshakes_) until = std::min(until, h.transfer->source->deadline);
    for (const HedgeTurn& turn : hedgeTurns_) until = std::min(until, turn.source->hedgeAt);
    return platform::msLeft(until);
}

// A request with a twin: one that failed without any reply leaves the answer to the other; the first reply
// wins, and the other is ended. False when t is done with (the twin goes on).
bool Loop::settleTwins(Transfer* t, const Answer& answer) {
    Transfer* other = t->twin;
    if (!other) return true;
    other->twin = nullptr;
    t->twin = nullptr;
    if (answer.failure != Failure::none && answer.status == 0) {
        t->source->current = other;
        release(t);
        return false;
    }
    release(other);
    return true;
}

void Loop::onDone(Transfer* t, CURLcode code) {
    Source& s = *t->source;
    // The source's own time: when its last request ended by curl's clock, not when the loop saw it end.
    const Clock::time_point endedAt = requestEnd(*t);
    bool untrusted = false;
    const MediaReading reading = mediaReading(*t);
    Answer answer = readAnswer(*t, code, untrusted);
    if (!settleTwins(t, answer)) return;
    s.untrustedCertificate = untrusted;
    const bool success = answer.status >= 200 && answer.status <= 299;
    if (answer.failure == Failure::none && success && answer.mode == BodyMode::media && reading.any &&
        (t->step == Step::segment || t->step == Step::probe)) {
        noteQuality(s.quality, reading, answer, s.walk, s.started);
        s.reading = reading;
    }
    const Next next = s.walk.answered(std::move(answer), wallSeconds());
    if (next.kind == Next::Kind::handshake) {
        t->handshaking = true;
        t->body.clear();
        handshakes_.push_back({t, RtmpHandshake()});
        return;
    }
    release(t);
    act(s, next, endedAt);
}

void Loop::enqueue(const std::vector<CheckJob>& jobs) {
    // One source per address and headers, in the order of first appearance.
    std::unordered_map<std::string, Source*> byKey;
    for (const CheckJob& job : jobs) {
        auto [it, fresh] = byKey.try_emplace(sourceKey(job.source), nullptr);
        if (fresh) {
            sources_.push_back(std::make_unique<Source>());
            Source* s = sources_.back().get();
            it->second = s;
            s->plan = planAddress(platform::ansiToUtf8(job.source.url));
            s->headers = headerList(job.source.headers);
        }
        it->second->ids.push_back(job.id);
    }
    byKey = {};
    for (auto& owned : sources_) {
        Source& s = *owned;
        if (s.plan.kind == AddressKind::skipped) {
            finish(s, Verdict::skipped, Failure::none, 0, s.plan.detail);
        } else if (s.plan.kind == AddressKind::bad) {
            finish(s, Verdict::dead, Failure::badAddress, 0, {});
        } else if (!multi_ || !setup_.ready()) {
            finish(s, Verdict::dead, Failure::outOfMemory, 0, {});
        } else {
            HostQueue& h = hosts_[s.plan.host + ":" + std::to_string(s.plan.port)];
            h.limit = options_.perHost;
            h.waiting.push_back(&s);
            if (!h.ready) {
                h.ready = true;
                readyHosts_.push_back(&h);
            }
        }
    }
}

// Waits for a socket of the run, a handshake's socket, a due retry or the stop's wake-up.
void Loop::waitForWork(std::vector<curl_waitfd>& extra) {
    extra.clear();
    for (const Handshake& h : handshakes_) {
        curl_socket_t fd = CURL_SOCKET_BAD;
        curl_easy_getinfo(h.transfer->easy, CURLINFO_ACTIVESOCKET, &fd);
        if (fd == CURL_SOCKET_BAD) continue;
        const short events = h.exchange.sending() ? CURL_WAIT_POLLOUT : CURL_WAIT_POLLIN;
        extra.push_back({fd, events, 0});
    }
    curl_multi_poll(multi_, extra.data(), static_cast<unsigned>(extra.size()), waitMs(), nullptr);
}

LoopEnd Loop::run(const std::vector<CheckJob>& jobs) {
    LoopEnd result;
    progress_.total = static_cast<int>(jobs.size());
    enqueue(jobs);
    control_.attach(multi_);
    std::vector<curl_waitfd> extra;
    for (;;) {
        if (control_.stopRequested()) {
            result.stopped = progress_.done < progress_.total;
            break;
        }
        startRetries();
        startHedges();
        admitReady();
        if (reported_ && callbacks_.progress) callbacks_.progress(progress_);
        reported_ = false;
        if (active_ == 0 && readyHosts_.empty()) break;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            CURLcode code = msg->data.result;
            if (t && t->source && !t->handshaking) onDone(t, code);
        }
        driveHandshakes();
        if (reported_ || (active_ < options_.parallel && !readyHosts_.empty())) continue;
        waitForWork(extra);
    }
    result.progress = progress_;
    return result;
}

}  // namespace

LoopEnd runCheckLoop(const std::vector<CheckJob>& jobs, const CheckOptions& options,
                     const CheckCallbacks& callbacks, LoopControl& control) {
    initCurlOnce();
    Loop loop(options, callbacks, control);
    return loop.run(jobs);
}

}  // namespace mivuno::check
