#include "check/check_loop.h"

#include "check/channel_address.h"
#include "check/dash_manifest.h"
#include "check/hls_playlist.h"
#include "check/media_sniff.h"
#include "check/uri_resolve.h"
#include "platform/deadline.h"
#include "platform/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <memory>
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

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait of the loop; curl's own timers, the stop's wake-up and due retries end it sooner.
constexpr int kPollMs = 1000;
// Variants of a master playlist tried: the chosen one, and the next one when it fails.
constexpr int kVariantsTried = 2;
// The RTMP handshake: C0 (the version, 3) and C1 (1536 bytes) go out; S0 and S1 must come back.
constexpr std::size_t kRtmpC1Bytes = 1536;
constexpr unsigned char kRtmpVersion = 3;
constexpr std::size_t kKeyBytes = 16;

// What one request of a source is for: the source's own address (a playlist, a manifest or media), a
// variant of a master playlist, what a media playlist or manifest names, or a protocol's first exchange.
enum class Step { probe, variant, key, init, segment, rtsp, connect };
// What a body is taken as while it comes: not known yet (before its first bytes), a playlist or a markup
// document (read whole up to the playlist cap), media (read only until the sniffer has decided) or raw
// bytes (a key or an init section: read up to the media cap).
enum class BodyMode { undecided, playlist, document, media, raw };

struct Host;

// A resource a media playlist or manifest names, fetched in order; alternate is fetched when url fails.
struct Need {
    Step step = Step::segment;
    std::string url, alternate;
};

struct Source {
    std::vector<std::uint64_t> ids;
    AddressPlan plan;
    curl_slist* headers = nullptr;
    Host* host = nullptr;
    Clock::time_point started, deadline, retryAt;
    // The step under way, and whether this is the source's second try.
    Step step = Step::probe;
    std::string url, alternate;
    bool retried = false;
    bool untrustedCertificate = false;  // the step under way failed only on the peer's certificate
    int playlists = 0;                  // playlists gone through so far
    std::vector<std::string> variants;
    std::size_t variantAt = 0;
    int variantsTried = 0;
    // What the media playlist or manifest names, in order (a vector: a source's state stays small when
    // there are many sources); needs[nextNeed] is fetched next.
    std::vector<Need> needs;
    std::size_t nextNeed = 0;
    bool encrypted = false;        // the segments named are encrypted: their bytes show no media
    bool wholeSegments = false;    // the server refused a range of a segment: they are asked for whole
    const char* okDetail = "hls";  // the verdict's detail once every need is fetched
};

struct Host {
    std::deque<Source*> waiting;
    int active = 0;
    bool ready = false;  // in the loop's queue of hosts with a source that may start
};

struct Transfer {
    CURL* easy = nullptr;
    Source* source = nullptr;
    Step step = Step::probe;
    BodyMode mode = BodyMode::undecided;
    Clock::time_point added;
    std::string body;
    Sniff sniff;
    bool decided = false;  // media: the first bytes showed what the body is
    bool capped = false;   // the cap was reached; the rest was not read
    std::size_t seen = 0;  // body bytes that came, also those past a decision
    std::size_t playlistCap = 0, mediaCap = 0;
    // RTMP: the handshake over the connection curl made: bytes of C0+C1 sent, S0+S1 received in body.
    bool handshaking = false;
    std::string hello;
    std::size_t sent = 0;
};

bool startsMarkup(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '<';
    }
    return false;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    t.seen += length;
    if (t.decided) {
        // The rest of a short body is read (and dropped) so that its connection serves the next request;
        // a long one is cut at the cap.
        return t.seen <= t.mediaCap ? length : 0;
    }
    const std::size_t limit =
        t.mode == BodyMode::media || t.mode == BodyMode::raw ? t.mediaCap : t.playlistCap;
    const std::size_t take = std::min(length, limit - std::min(limit, t.body.size()));
    t.body.append(data, take);
    if (t.mode == BodyMode::undecided) {
        PlaylistHead head = playlistHead(t.body);
        if (head == PlaylistHead::yes) t.mode = BodyMode::playlist;
        if (head == PlaylistHead::no) t.mode = startsMarkup(t.body) ? BodyMode::document : BodyMode::media;
    }
    if (t.mode == BodyMode::media) {
        if (t.body.size() > t.mediaCap) t.body.resize(t.mediaCap);
        t.sniff = sniffMedia(t.body, t.body.size() >= t.mediaCap);
        if (t.sniff.status != SniffStatus::needMore) t.decided = true;
        return length;
    }
    if (take < length) {
        t.capped = true;
        return 0;
    }
    return length;
}

bool isTlsFailure(CURLcode code) {
    switch (code) {
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_ENGINE_INITFAILED:
        case CURLE_USE_SSL_FAILED:
            return true;
        default:
            return false;
    }
}

// The detail of a transfer that libcurl ended with an error of its own.
std::string failureDetail(CURLcode code, CURL* easy) {
    if (isTlsFailure(code)) return "tls";
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "dns";
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
            return osError == ECONNREFUSED || osError == 0 ? "refused" : "unreachable";
        }
        case CURLE_OPERATION_TIMEDOUT:
            return "time-out";
        case CURLE_HTTP_RETURNED_ERROR: {
            long status = 0;
            curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
            return "http " + std::to_string(status);
        }
        case CURLE_TOO_MANY_REDIRECTS:
            return "redirect loop";
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return "bad address";
        case CURLE_GOT_NOTHING:
            return "no reply";
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return "connection lost";
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return "bad reply";
        default:
            return "error " + std::to_string(static_cast<int>(code));
    }
}

// Whether a failure may pass: the server or the way to it was busy or broken for a moment. A missing or
// refused resource, a bad address or a body that is no media stays as it is.
bool isTransient(CURLcode code, long status) {
    switch (code) {
        case CURLE_OPERATION_TIMEDOUT:
        case CURLE_COULDNT_CONNECT:
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
        case CURLE_GOT_NOTHING:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_PARTIAL_FILE:
            return true;
        case CURLE_HTTP_RETURNED_ERROR:
        case CURLE_OK:
            return status == 429 || (status >= 500 && status <= 599);
        default:
            return false;
    }
}

bool isToken(std::string_view name) {
    if (name.empty()) return false;
    for (char c : name) {
        const auto u = static_cast<unsigned char>(c);
        if (u <= 0x20 || u >= 0x7F ||
            std::string_view("\"(),/:;<=>?@[\\]{}").find(c) != std::string_view::npos)
            return false;
    }
    return true;
}

// The source's headers as curl sends them; those that would break the request's shape are left out.
curl_slist* headerList(const std::vector<Header>& headers) {
    curl_slist* list = nullptr;
    for (const Header& h : headers) {
        if (!isToken(h.name) || h.value.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            continue;
        // "Name;" is curl's way to send a header with an empty value.
        std::string line = h.value.empty() ? h.name + ";" : h.name + ": " + platform::ansiToUtf8(h.value);
        curl_slist* grown = curl_slist_append(list, line.c_str());
        if (!grown) break;
        list = grown;
    }
    return list;
}

std::string sourceKey(const SourceToCheck& s) {
    std::string key = s.url;
    for (const Header& h : s.headers) key += '\n' + h.name + ':' + h.value;
    return key;
}

void clearNeeds(Source& s) {
    s.needs.clear();
    s.nextNeed = 0;
}

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class Loop {
  public:
    Loop(const CheckOptions& options, const CheckCallbacks& callbacks, LoopControl& control)
        : options_(options), callbacks_(callbacks), control_(control) {
        options_.parallel = std::clamp(options_.parallel, 1, kMaxParallel);
        options_.perHost = std::clamp(options_.perHost, 1, kMaxParallel);
        options_.timeoutMs = std::max(options_.timeoutMs, 1);
        if (options_.userAgent.empty()) options_.userAgent = "Mivuno";
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        icyAliases_ = curl_slist_append(nullptr, "ICY 200 OK");
        rangeOfCap_ = "0-" + std::to_string(std::max<std::size_t>(options_.mediaCapBytes, 1) - 1);
        if (multi_) {
            // The loop keeps to the cap per host itself; this holds it also where a playlist leads to
            // another host.
            curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(options_.perHost));
        }
        // One thread uses these handles, so the share needs no locks; TLS sessions and DNS answers are
        // reused across sources on the same servers (connections are reused through the multi handle).
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    ~Loop() {
        control_.attach(nullptr);
        for (auto& t : transfers_) {
            if (t->source) curl_multi_remove_handle(multi_, t->easy);
            curl_easy_cleanup(t->easy);
        }
        for (auto& s : sources_) curl_slist_free_all(s->headers);
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
        curl_slist_free_all(icyAliases_);
    }

    LoopEnd run(const std::vector<CheckJob>& jobs);

  private:
    void finish(Source& s, Verdict verdict, std::string detail, Clock::time_point endedAt = Clock::now());
    void admitReady();
    void admit(Source& s);
    void begin(Source& s);
    Transfer* takeTransfer();
    void release(Transfer* t);
    void startStep(Source& s, Step step, const std::string& url, const std::string& alternate = {});
    void nextNeed(Source& s, Clock::time_point endedAt);
    void failed(Source& s, const std::string& detail, bool transient, long retryAfterS,
                Clock::time_point endedAt);
    void onDone(Transfer* t, CURLcode code);
    void afterPlaylist(Source& s, const std::string& body, bool whole, const std::string& finalUrl,
                       Clock::time_point endedAt);
    void afterDocument(Source& s, Transfer* t, const std::string& finalUrl, Clock::time_point endedAt);
    void startHandshake(Transfer* t);
    void driveHandshakes();
    void startRetries();
    int waitMs() const;

    CheckOptions options_;
    const CheckCallbacks& callbacks_;
    LoopControl& control_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    curl_slist* icyAliases_ = nullptr;
    std::string rangeOfCap_;  // "0-N": the media cap's bytes
    std::vector<std::unique_ptr<Source>> sources_;
    std::unordered_map<std::string, Host> hosts_;
    std::deque<Host*> readyHosts_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<Transfer*> idle_;
    std::vector<Source*> retrying_;
    std::vector<Transfer*> handshakes_;
    int active_ = 0;  // sources started and without a verdict (also while they wait to try again)
    CheckProgress progress_;
    bool reported_ = false;  // results came since the last progress call
};

void Loop::finish(Source& s, Verdict verdict, std::string detail, Clock::time_point endedAt) {
    CheckResult result;
    result.verdict = verdict;
    result.detail = std::move(detail);
    result.untrustedCertificate = verdict == Verdict::dead && s.untrustedCertificate;
    if (s.started != Clock::time_point() && endedAt > s.started) {
        result.ms = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(endedAt - s.started).count());
    }
    for (std::uint64_t id : s.ids) {
        ++progress_.done;
        ++(verdict == Verdict::ok     ? progress_.ok
           : verdict == Verdict::dead ? progress_.dead
                                      : progress_.skipped);
        if (callbacks_.result) callbacks_.result(id, result);
    }
    reported_ = true;
    // A source with its verdict keeps nothing of its steps.
    std::vector<std::string>().swap(s.variants);
    std::vector<Need>().swap(s.needs);
    if (Host* h = s.host) {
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
        Host* h = readyHosts_.front();
        readyHosts_.pop_front();
        h->ready = false;
        if (h->waiting.empty() || h->active >= options_.perHost) continue;
        Source* s = h->waiting.front();
        h->waiting.pop_front();
        ++h->active;
        ++active_;
        s->host = h;
        if (!h->waiting.empty() && h->active < options_.perHost) {
            h->ready = true;
            readyHosts_.push_back(h);  // round robin: the next host's source goes first
        }
        admit(*s);
    }
}

void Loop::admit(Source& s) {
    s.started = Clock::now();
    begin(s);
}

void Loop::begin(Source& s) {
    s.deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    s.playlists = 0;
    s.variants.clear();
    s.variantAt = 0;
    s.variantsTried = 0;
    clearNeeds(s);
    s.encrypted = false;
    s.okDetail = "hls";
    switch (s.plan.kind) {
        case AddressKind::rtsp:
            return startStep(s, Step::rtsp, s.plan.url);
        case AddressKind::rtmp:
            return startStep(s, Step::connect,
                             std::string(s.plan.tls ? "https://" : "http://") + s.plan.host + ":" +
                                 std::to_string(s.plan.port) + "/");
        default:
            return startStep(s, Step::probe, s.plan.url);
    }
}

void Loop::startStep(Source& s, Step step, const std::string& url, const std::string& alternate) {
    s.step = step;
    s.url = url;
    s.alternate = alternate;
    s.untrustedCertificate = false;
    const int left = platform::msLeft(s.deadline);
    if (left == 0) return failed(s, "time-out", true, 0, Clock::now());
    if (step != Step::rtsp && step != Step::connect && !isFetchable(url))
        return failed(s, "bad address", false, 0, Clock::now());
    Transfer* t = takeTransfer();
    if (!t) return finish(s, Verdict::dead, "out of memory");
    const std::string requested = escapeForRequest(url);
    CURL* e = t->easy;
    curl_easy_reset(e);
    t->source = &s;
    t->step = step;
    t->mode = step == Step::segment                     ? BodyMode::media
              : step == Step::key || step == Step::init ? BodyMode::raw
                                                        : BodyMode::undecided;
    t->body.clear();
    t->sniff = {};
    t->decided = t->capped = false;
    t->seen = 0;
    t->handshaking = false;
    t->playlistCap = options_.playlistCapBytes;
    t->mediaCap = options_.mediaCapBytes;
    curl_easy_setopt(e, CURLOPT_URL, requested.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left));
#if LIBCURL_VERSION_NUM >= 0x075700
    // The CA store is read once and kept for every TLS connection of the run.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 3600L);
#endif
    if (!options_.caFile.empty()) curl_easy_setopt(e, CURLOPT_CAINFO, options_.caFile.c_str());
    if (options_.insecure) {
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 0L);
        curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 0L);
    }
    curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
    if (s.headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, s.headers);
    if (step == Step::connect) {
        // Only the connection (and TLS for RTMPS): the handshake goes over it afterwards.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // the connect is to the stream's own server
    } else if (step == Step::rtsp) {
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "rtsp");
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");
        curl_easy_setopt(e, CURLOPT_RTSP_REQUEST, static_cast<long>(CURL_RTSPREQ_OPTIONS));
        curl_easy_setopt(e, CURLOPT_RTSP_STREAM_URI, requested.c_str());
    } else {
        // Only HTTP and HTTPS are fetched, also where a redirect points: anything else is a bad address.
        curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        // A segment is a file: its first bytes asked for as a range end in time for its connection to serve
        // the next request (a body cut short closes it).
        if (step == Step::segment && !s.wholeSegments)
            curl_easy_setopt(e, CURLOPT_RANGE, rangeOfCap_.c_str());
        // SHOUTcast servers answer "ICY 200 OK" in place of an HTTP status line.
        curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, icyAliases_);
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    }
    t->added = Clock::now();
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        release(t);
        finish(s, Verdict::dead, "out of memory");
    }
}

void Loop::nextNeed(Source& s, Clock::time_point endedAt) {
    if (s.nextNeed >= s.needs.size()) return finish(s, Verdict::ok, s.okDetail, endedAt);
    Need need = std::move(s.needs[s.nextNeed++]);
    startStep(s, need.step, need.url, need.alternate);
}

void Loop::failed(Source& s, const std::string& detail, bool transient, long retryAfterS,
                  Clock::time_point endedAt) {
    if (transient && !s.retried && !control_.stopRequested()) {
        s.retried = true;
        const long pauseMs = retryAfterS > 0 ? std::min<long>(retryAfterS * 1000L, options_.timeoutMs)
                                             : static_cast<long>(kRetryPauseMs);
        s.retryAt = Clock::now() + std::chrono::milliseconds(pauseMs);
        retrying_.push_back(&s);
        return;
    }
    // The oldest segment of a live window may be gone already: the newest is there.
    if (s.step == Step::segment && !s.alternate.empty()) {
        std::string newest = std::move(s.alternate);
        return startStep(s, Step::segment, newest);
    }
    if (!s.variants.empty() && s.variantsTried < kVariantsTried && s.variantAt + 1 < s.variants.size()) {
        ++s.variantsTried;
        ++s.variantAt;
        clearNeeds(s);
        return startStep(s, Step::variant, s.variants[s.variantAt]);
    }
    finish(s, Verdict::dead, detail, endedAt);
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
        // The second try starts over from the source's own address, with a time-out of its own.
        begin(*s);
    }
}

void Loop::startHandshake(Transfer* t) {
    t->handshaking = true;
    t->hello.assign(1 + kRtmpC1Bytes, '\0');
    t->hello[0] = static_cast<char>(kRtmpVersion);
    // C1: time (4 bytes), zero (4 bytes), then bytes the peer echoes back; any will do.
    for (std::size_t i = 9; i < t->hello.size(); ++i) t->hello[i] = static_cast<char>((i * 131 + 7) & 0xFF);
    t->sent = 0;
    t->body.clear();
    handshakes_.push_back(t);
}

void Loop::driveHandshakes() {
    for (std::size_t i = 0; i < handshakes_.size();) {
        Transfer* t = handshakes_[i];
        Source& s = *t->source;
        std::string detail;
        bool transient = false, done = false;
        while (t->sent < t->hello.size()) {
            std::size_t n = 0;
            CURLcode code = curl_easy_send(t->easy, t->hello.data() + t->sent, t->hello.size() - t->sent, &n);
            if (code == CURLE_AGAIN) break;
            if (code != CURLE_OK) {
                detail = "connection lost";
                transient = done = true;
                break;
            }
            t->sent += n;
        }
        while (!done && t->sent == t->hello.size()) {
            char buffer[2048];
            std::size_t n = 0;
            CURLcode code = curl_easy_recv(t->easy, buffer, sizeof buffer, &n);
            if (code == CURLE_AGAIN) break;
            if (code != CURLE_OK || n == 0) {
                detail = t->body.empty() ? "no reply" : "not rtmp";
                transient = t->body.empty();
                done = true;
                break;
            }
            t->body.append(buffer,
                           std::min(n, 1 + kRtmpC1Bytes - std::min(t->body.size(), 1 + kRtmpC1Bytes)));
            if (static_cast<unsigned char>(t->body[0]) != kRtmpVersion) {
                detail = "not rtmp";
                done = true;
            } else if (t->body.size() >= 1 + kRtmpC1Bytes) {
                done = true;  // S0 and S1: the server speaks RTMP
            }
        }
        if (!done && platform::msLeft(s.deadline) == 0) {
            detail = "time-out";
            transient = done = true;
        }
        if (!done) {
            ++i;
            continue;
        }
        handshakes_[i] = handshakes_.back();
        handshakes_.pop_back();
        const Clock::time_point endedAt = Clock::now();
        release(t);
        if (detail.empty()) {
            finish(s, Verdict::ok, "rtmp", endedAt);
        } else {
            failed(s, detail, transient, 0, endedAt);
        }
    }
}

int Loop::waitMs() const {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(kPollMs);
    for (const Source* s : retrying_) until = std::min(until, s->retryAt);
    for (const Transfer* t : handshakes_) until = std::min(until, t->source->deadline);
    return platform::msLeft(until);
}

void Loop::onDone(Transfer* t, CURLcode code) {
    Source& s = *t->source;
    curl_off_t totalUs = 0;
    curl_easy_getinfo(t->easy, CURLINFO_TOTAL_TIME_T, &totalUs);
    // The source's own time: when its last request ended by curl's clock, not when the loop saw it end.
    const Clock::time_point endedAt = std::min(Clock::now(), t->added + std::chrono::microseconds(totalUs));
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    const bool cutByUs = t->decided || t->capped;
    // A body cut short by the server is judged by the bytes that came.
    const bool partial = code == CURLE_PARTIAL_FILE && !t->body.empty();
    if (!cutByUs && code != CURLE_OK && !partial) {
        curl_off_t retryAfter = 0;
        curl_easy_getinfo(t->easy, CURLINFO_RETRY_AFTER, &retryAfter);
        std::string detail = failureDetail(code, t->easy);
        s.untrustedCertificate = code == CURLE_PEER_FAILED_VERIFICATION;
        // An RTSP request answered in another protocol, or out of step.
        if (t->step == Step::rtsp && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_RTSP_CSEQ_ERROR ||
                                      code == CURLE_RTSP_SESSION_ERROR))
            detail = "bad reply";
        const Step step = t->step;
        release(t);
        if (step == Step::segment && status == 416 && !s.wholeSegments) {
            s.wholeSegments = true;
            return startStep(s, Step::segment, s.url, s.alternate);
        }
        return failed(s, detail, isTransient(code, status), static_cast<long>(retryAfter), endedAt);
    }
    if (t->step == Step::connect) {
        t->body.clear();
        return startHandshake(t);
    }
    if (t->step == Step::rtsp) {
        release(t);
        if (status >= 200 && status <= 299) return finish(s, Verdict::ok, "rtsp", endedAt);
        return failed(s, status == 0 ? "bad reply" : "rtsp " + std::to_string(status),
                      isTransient(CURLE_OK, status), 0, endedAt);
    }
    if (status < 200 || status > 299) {
        release(t);
        return failed(s, "http " + std::to_string(status), isTransient(CURLE_OK, status), 0, endedAt);
    }
    char* effective = nullptr;
    curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &effective);
    const std::string finalUrl = effective ? effective : "";
    if (t->mode == BodyMode::playlist) {
        const std::string body = std::move(t->body);
        const bool whole = !t->capped;
        release(t);
        return afterPlaylist(s, body, whole, finalUrl, endedAt);
    }
    if (t->mode == BodyMode::document) return afterDocument(s, t, finalUrl, endedAt);
    const Step step = t->step;
    const bool empty = t->body.empty();
    const std::size_t bytes = t->body.size();
    Sniff sniff = t->decided ? t->sniff : t->mode == BodyMode::raw ? Sniff{} : sniffMedia(t->body, true);
    release(t);
    switch (step) {
        case Step::key:
            // AES-128 and SAMPLE-AES keys are 16 bytes; a body of fewer is no key.
            if (bytes < kKeyBytes) return failed(s, "no key", false, 0, endedAt);
            return nextNeed(s, endedAt);
        case Step::init:
            if (empty) return failed(s, "no init section", false, 0, endedAt);
            return nextNeed(s, endedAt);
        case Step::segment:
            // Encrypted segments show no media bytes; a segment that is there at all is what can be known.
            if (sniff.status == SniffStatus::media || (s.encrypted && !empty)) return nextNeed(s, endedAt);
            return failed(s, "not media", false, 0, endedAt);
        default:
            if (sniff.status != SniffStatus::media) return failed(s, "not media", false, 0, endedAt);
            return finish(s, Verdict::ok, s.playlists > 0 ? "hls" : sniff.kind, endedAt);
    }
}

void Loop::afterPlaylist(Source& s, const std::string& body, bool whole, const std::string& finalUrl,
                         Clock::time_point endedAt) {
    Playlist playlist = parsePlaylist(body, whole);
    if (playlist.firstUri.empty()) return failed(s, "empty playlist", false, 0, endedAt);
    if (++s.playlists > kMaxPlaylists) return finish(s, Verdict::dead, "playlist loop", endedAt);
    s.okDetail = "hls";
    if (playlist.kind == PlaylistKind::master) {
        s.variants.clear();
        for (const std::string& v : playlist.variants) s.variants.push_back(resolveUri(finalUrl, v));
        s.variantAt = 0;
        s.variantsTried = 1;
        clearNeeds(s);
        return startStep(s, Step::variant, s.variants.front());
    }
    s.encrypted = playlist.encrypted;
    clearNeeds(s);
    if (!playlist.keyUri.empty()) s.needs.push_back({Step::key, resolveUri(finalUrl, playlist.keyUri), {}});
    if (!playlist.mapUri.empty()) s.needs.push_back({Step::init, resolveUri(finalUrl, playlist.mapUri), {}});
    std::string newest =
        playlist.lastUri == playlist.firstUri ? std::string() : resolveUri(finalUrl, playlist.lastUri);
    s.needs.push_back({Step::segment, resolveUri(finalUrl, playlist.firstUri), std::move(newest)});
    nextNeed(s, endedAt);
}

void Loop::afterDocument(Source& s, Transfer* t, const std::string& finalUrl, Clock::time_point endedAt) {
    const bool manifest = isDashManifest(t->body);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const DashFirst first = manifest ? firstDashSegment(t->body, finalUrl, now) : DashFirst{};
    release(t);
    if (!manifest) return failed(s, "not media", false, 0, endedAt);
    if (!first.found) return failed(s, "empty manifest", false, 0, endedAt);
    s.okDetail = "dash";
    s.encrypted = false;
    clearNeeds(s);
    if (!first.initUrl.empty()) s.needs.push_back({Step::init, first.initUrl, {}});
    // A media segment in fMP4 or WebM, also without its init section, begins with boxes the sniffer knows.
    s.needs.push_back({Step::segment, first.mediaUrl, first.alternateUrl});
    nextNeed(s, endedAt);
}

LoopEnd Loop::run(const std::vector<CheckJob>& jobs) {
    LoopEnd result;
    progress_.total = static_cast<int>(jobs.size());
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
            finish(s, Verdict::skipped, s.plan.detail);
        } else if (s.plan.kind == AddressKind::bad) {
            finish(s, Verdict::dead, "bad address");
        } else if (!multi_ || !share_ || !icyAliases_) {
            finish(s, Verdict::dead, "out of memory");
        } else {
            // A host is a name and port, as libcurl counts its connections.
            Host& h = hosts_[s.plan.host + ":" + std::to_string(s.plan.port)];
            h.waiting.push_back(&s);
            if (!h.ready) {
                h.ready = true;
                readyHosts_.push_back(&h);
            }
        }
    }
    control_.attach(multi_);
    std::vector<curl_waitfd> extra;
    for (;;) {
        if (control_.stopRequested()) {
            result.stopped = progress_.done < progress_.total;
            break;
        }
        startRetries();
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
        extra.clear();
        for (Transfer* t : handshakes_) {
            curl_socket_t fd = CURL_SOCKET_BAD;
            curl_easy_getinfo(t->easy, CURLINFO_ACTIVESOCKET, &fd);
            if (fd == CURL_SOCKET_BAD) continue;
            const short events = t->sent < t->hello.size() ? CURL_WAIT_POLLOUT : CURL_WAIT_POLLIN;
            extra.push_back({fd, events, 0});
        }
        curl_multi_poll(multi_, extra.data(), static_cast<unsigned>(extra.size()), waitMs(), nullptr);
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
