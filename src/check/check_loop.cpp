#include "check/check_loop.h"

#include "check/channel_address.h"
#include "check/hls_playlist.h"
#include "check/media_sniff.h"
#include "http/url.h"
#include "platform/deadline.h"
#include "platform/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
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

namespace {

using Clock = std::chrono::steady_clock;

// The longest single wait of the loop; curl's own timers and the stop's wake-up end it sooner.
constexpr int kPollMs = 1000;

enum class StepKind { fetch, segment, tcp };
// What a body is taken as while it comes: not known yet (a fetch before its first bytes), a playlist (read
// whole up to its cap) or media (read only until the sniffer has decided).
enum class BodyMode { undecided, playlist, media };

struct Channel {
    std::string address;  // as the list holds it: the key that finds duplicates
    std::vector<std::uint64_t> ids;
    AddressPlan plan;
    Clock::time_point started, deadline;
    int playlists = 0;       // playlists gone through so far
    bool encrypted = false;  // the segment being fetched is encrypted
};

struct Transfer {
    CURL* easy = nullptr;
    Channel* channel = nullptr;
    StepKind kind = StepKind::fetch;
    BodyMode mode = BodyMode::undecided;
    std::string body;
    Sniff sniff;
    bool decided = false;  // media: the first bytes showed what the body is; the rest was not read
    bool capped = false;   // the cap was reached; the rest was not read
    std::size_t playlistCap = 0, mediaCap = 0;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    const std::size_t limit = t.mode == BodyMode::media ? t.mediaCap : t.playlistCap;
    const std::size_t take = std::min(length, limit - std::min(limit, t.body.size()));
    t.body.append(data, take);
    if (t.mode == BodyMode::undecided) {
        PlaylistHead head = playlistHead(t.body);
        if (head == PlaylistHead::yes) t.mode = BodyMode::playlist;
        if (head == PlaylistHead::no) t.mode = BodyMode::media;
    }
    if (t.mode == BodyMode::media) {
        if (t.body.size() > t.mediaCap) t.body.resize(t.mediaCap);
        t.sniff = sniffMedia(t.body, t.body.size() >= t.mediaCap);
        if (t.sniff.status != SniffStatus::needMore) {
            t.decided = true;
            return 0;  // ends the transfer: nothing more is needed
        }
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

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class Loop {
  public:
    Loop(const CheckOptions& options, const CheckCallbacks& callbacks, LoopControl& control)
        : options_(options), callbacks_(callbacks), control_(control) {
        options_.parallel = std::clamp(options_.parallel, 1, kMaxParallel);
        options_.timeoutMs = std::max(options_.timeoutMs, 1);
        if (options_.userAgent.empty()) options_.userAgent = "Mivuno";
        multi_ = curl_multi_init();
        share_ = curl_share_init();
        // One thread uses these handles, so the share needs no locks; TLS sessions and DNS answers are
        // reused across channels on the same servers (connections are reused through the multi handle).
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
        curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    }

    ~Loop() {
        control_.attach(nullptr);
        for (auto& t : transfers_) {
            if (t->channel) curl_multi_remove_handle(multi_, t->easy);
            curl_easy_cleanup(t->easy);
        }
        curl_multi_cleanup(multi_);
        curl_share_cleanup(share_);
    }

    LoopEnd run(const std::vector<CheckJob>& jobs);

  private:
    void finish(Channel& c, Verdict verdict, std::string detail);
    void admit(Channel& c);
    Transfer* takeTransfer();
    void release(Transfer* t);
    void startStep(Transfer* t, StepKind kind, const std::string& url);
    void onDone(Transfer* t, CURLcode code);
    void afterPlaylist(Transfer* t, const std::string& finalUrl);

    CheckOptions options_;
    const CheckCallbacks& callbacks_;
    LoopControl& control_;
    CURLM* multi_ = nullptr;
    CURLSH* share_ = nullptr;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::vector<Transfer*> idle_;
    int active_ = 0;
    CheckProgress progress_;
    bool reported_ = false;  // results came since the last progress call
};

void Loop::finish(Channel& c, Verdict verdict, std::string detail) {
    CheckResult result;
    result.verdict = verdict;
    result.detail = std::move(detail);
    if (c.started != Clock::time_point()) {
        result.ms = static_cast<std::uint32_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - c.started).count());
    }
    for (std::uint64_t id : c.ids) {
        ++progress_.done;
        ++(verdict == Verdict::ok     ? progress_.ok
           : verdict == Verdict::dead ? progress_.dead
                                      : progress_.skipped);
        if (callbacks_.result) callbacks_.result(id, result);
    }
    reported_ = true;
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
    if (t->kind == StepKind::tcp) {
        // A connect-only handle keeps its connection for itself; a new handle lets it go.
        curl_easy_cleanup(t->easy);
        t->easy = curl_easy_init();
    }
    t->channel = nullptr;
    std::string().swap(t->body);
    if (t->easy) {
        idle_.push_back(t);
    } else {
        transfers_.erase(std::find_if(transfers_.begin(), transfers_.end(),
                                      [t](const auto& owned) { return owned.get() == t; }));
    }
    --active_;
}

void Loop::admit(Channel& c) {
    c.started = Clock::now();
    c.deadline = c.started + std::chrono::milliseconds(options_.timeoutMs);
    Transfer* t = takeTransfer();
    if (!t) {
        finish(c, Verdict::dead, "out of memory");
        return;
    }
    ++active_;
    t->channel = &c;
    if (c.plan.kind == AddressKind::tcp) {
        startStep(t, StepKind::tcp, "http://" + c.plan.host + ":" + std::to_string(c.plan.port) + "/");
    } else {
        startStep(t, StepKind::fetch, platform::ansiToUtf8(c.plan.url));
    }
}

void Loop::startStep(Transfer* t, StepKind kind, const std::string& url) {
    Channel& c = *t->channel;
    const int left = platform::msLeft(c.deadline);
    if (left == 0) {
        finish(c, Verdict::dead, "time-out");
        release(t);
        return;
    }
    CURL* e = t->easy;
    curl_easy_reset(e);
    t->kind = kind;
    t->mode = kind == StepKind::segment ? BodyMode::media : BodyMode::undecided;
    t->body.clear();
    t->sniff = {};
    t->decided = t->capped = false;
    t->playlistCap = options_.playlistCapBytes;
    t->mediaCap = options_.mediaCapBytes;
    curl_easy_setopt(e, CURLOPT_URL, url.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, t);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(left));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(left));
    // Only HTTP and HTTPS are ever spoken, also where a redirect points: anything else is a bad address.
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    if (kind == StepKind::tcp) {
        curl_easy_setopt(e, CURLOPT_CONNECT_ONLY, 1L);
        curl_easy_setopt(e, CURLOPT_NOPROXY, "*");  // the connect is to the stream's own server
    } else {
        curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(e, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
        curl_easy_setopt(e, CURLOPT_FAILONERROR, 1L);
        curl_easy_setopt(e, CURLOPT_USERAGENT, options_.userAgent.c_str());
        curl_easy_setopt(e, CURLOPT_ACCEPT_ENCODING, "");
        curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
        curl_easy_setopt(e, CURLOPT_WRITEDATA, t);
    }
    if (curl_multi_add_handle(multi_, e) != CURLM_OK) {
        finish(c, Verdict::dead, "out of memory");
        t->channel = nullptr;
        idle_.push_back(t);
        --active_;
    }
}

void Loop::onDone(Transfer* t, CURLcode code) {
    Channel& c = *t->channel;
    auto end = [&](Verdict verdict, std::string detail) {
        finish(c, verdict, std::move(detail));
        release(t);
    };
    const bool cutByUs = t->decided || t->capped;
    // A body cut short by the server is judged by the bytes that came.
    const bool partial = code == CURLE_PARTIAL_FILE && !t->body.empty();
    if (!cutByUs && code != CURLE_OK && !partial) return end(Verdict::dead, failureDetail(code, t->easy));
    if (t->kind == StepKind::tcp) return end(Verdict::ok, "tcp");
    long status = 0;
    curl_easy_getinfo(t->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 || status > 299) return end(Verdict::dead, "http " + std::to_string(status));
    if (t->mode == BodyMode::playlist) {
        char* finalUrl = nullptr;
        curl_easy_getinfo(t->easy, CURLINFO_EFFECTIVE_URL, &finalUrl);
        return afterPlaylist(t, finalUrl ? finalUrl : "");
    }
    Sniff sniff = t->decided ? t->sniff : sniffMedia(t->body, true);
    if (sniff.status == SniffStatus::media) return end(Verdict::ok, c.playlists > 0 ? "hls" : sniff.kind);
    // Encrypted segments show no media bytes; a segment that is there at all is what can be known.
    if (t->kind == StepKind::segment && c.encrypted && !t->body.empty()) return end(Verdict::ok, "hls");
    end(Verdict::dead, "not media");
}

void Loop::afterPlaylist(Transfer* t, const std::string& finalUrl) {
    Channel& c = *t->channel;
    Playlist playlist = parsePlaylist(t->body, !t->capped);
    auto end = [&](std::string detail) {
        finish(c, Verdict::dead, std::move(detail));
        release(t);
    };
    if (playlist.firstUri.empty()) return end("empty playlist");
    if (++c.playlists > kMaxPlaylists) return end("playlist loop");
    const std::optional<std::string> next = http::resolveUrl(finalUrl, playlist.firstUri);
    if (!next || !isFetchable(*next)) return end("bad address");
    c.encrypted = playlist.encrypted;
    curl_multi_remove_handle(multi_, t->easy);
    startStep(t, playlist.kind == PlaylistKind::master ? StepKind::fetch : StepKind::segment, *next);
}

LoopEnd Loop::run(const std::vector<CheckJob>& jobs) {
    LoopEnd result;
    progress_.total = static_cast<int>(jobs.size());
    // One channel per address, in the order of first appearance.
    std::vector<std::unique_ptr<Channel>> channels;
    std::unordered_map<std::string, Channel*> byAddress;
    for (const CheckJob& job : jobs) {
        auto [it, fresh] = byAddress.try_emplace(job.address, nullptr);
        if (fresh) {
            channels.push_back(std::make_unique<Channel>());
            it->second = channels.back().get();
            it->second->address = job.address;
            it->second->plan = planAddress(job.address);
        }
        it->second->ids.push_back(job.id);
    }
    std::vector<Channel*> queue;
    for (auto& c : channels) {
        if (c->plan.kind == AddressKind::skipped) {
            finish(*c, Verdict::skipped, c->plan.detail);
        } else if (c->plan.kind == AddressKind::bad) {
            finish(*c, Verdict::dead, "bad address");
        } else {
            queue.push_back(c.get());
        }
    }
    if (!multi_ || !share_) {
        for (Channel* c : queue) finish(*c, Verdict::dead, "out of memory");
        queue.clear();
    }
    control_.attach(multi_);
    std::size_t next = 0;
    for (;;) {
        if (control_.stopRequested()) {
            result.stopped = progress_.done < progress_.total;
            break;
        }
        while (active_ < options_.parallel && next < queue.size()) admit(*queue[next++]);
        if (reported_ && callbacks_.progress) callbacks_.progress(progress_);
        reported_ = false;
        if (active_ == 0 && next >= queue.size()) break;
        int running = 0;
        curl_multi_perform(multi_, &running);
        int left = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi_, &left)) {
            if (msg->msg != CURLMSG_DONE) continue;
            Transfer* t = nullptr;
            curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &t);
            CURLcode code = msg->data.result;
            if (t && t->channel) onDone(t, code);
        }
        if (reported_ || (active_ < options_.parallel && next < queue.size())) continue;
        curl_multi_poll(multi_, nullptr, 0, kPollMs, nullptr);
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
