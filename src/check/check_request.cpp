#include "check/check_request.h"

#include "check/channel_address.h"
#include "check/hls_playlist.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <string_view>

namespace mivuno::check {

namespace {

using Clock = std::chrono::steady_clock;

bool startsMarkup(std::string_view bytes) {
    if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);
    for (char c : bytes) {
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '<';
    }
    return false;
}

// The whole segment's size as the reply says it: the total of its Content-Range, else its length when it is
// no part; 0 when it does not say.
std::uint64_t segmentSize(CURL* easy) {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
#if LIBCURL_VERSION_NUM >= 0x075300
    curl_header* range = nullptr;
    if (status == 206 && curl_easy_header(easy, "Content-Range", 0, CURLH_HEADER, -1, &range) == CURLHE_OK) {
        const std::string_view value = range->value;
        const std::size_t slash = value.rfind('/');
        std::uint64_t total = 0;
        if (slash == std::string_view::npos || slash + 1 >= value.size() || value.size() - slash > 19)
            return 0;
        for (char c : value.substr(slash + 1)) {
            if (c < '0' || c > '9') return 0;
            total = total * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return total;
    }
#endif
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return status == 200 && length > 0 ? static_cast<std::uint64_t>(length) : 0;
}

// A measuring segment's bytes to read, once its first bytes came: about kMeasureMediaSeconds of its media
// by its bitrate, else by its size over its duration; bounded by kMeasureCapBytes and never below the
// media cap.
void settleMeasure(Transfer& t) {
    if (!t.measure.on || t.measureBytes > 0) return;
    const MeasurePlan& m = t.measure;
    double bytes = 0;
    if (m.bitrate > 0) {
        bytes = static_cast<double>(m.bitrate) / 8 * kMeasureMediaSeconds;
    } else if (m.segmentSeconds > 0 && t.segmentBytes > 0) {
        bytes = static_cast<double>(t.segmentBytes) * std::min(1.0, kMeasureMediaSeconds / m.segmentSeconds);
    }
    t.measureBytes = static_cast<std::size_t>(
        std::clamp(bytes, static_cast<double>(t.mediaCap), static_cast<double>(kMeasureCapBytes)));
}

// Whether a measuring read has run its time from its first byte.
bool measureTimeUp(const Transfer& t) {
    return t.measure.on && t.decided &&
           Clock::now() - t.firstByteAt >= std::chrono::milliseconds(kMeasureWallMs);
}

// After the first bytes decided what a body is: the rest of a short body is read (and dropped) so that its
// connection serves the next request, and a measuring segment is read on until it has its bytes or its
// time; a long one is cut there. Bytes are kept up to t.keep.
std::size_t afterDecision(Transfer& t, const char* data, std::size_t length) {
    if (!t.measure.on) return t.seen <= t.mediaCap ? length : 0;
    if (t.seen - length >= std::max(t.measureBytes, t.mediaCap) || measureTimeUp(t)) {
        t.measured = true;
        return 0;
    }
    if (t.body.size() < t.keep) {
        t.body.reserve(t.keep);  // once, to its bound: no doubling past it
        t.body.append(data, std::min(length, t.keep - t.body.size()));
    }
    return length;
}

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* user) {
    Transfer& t = *static_cast<Transfer*>(user);
    const std::size_t length = size * count;
    if (length == 0) return 0;
    t.lastByteAt = Clock::now();
    if (t.seen == 0) {
        t.firstByteAt = t.lastByteAt;
        if (t.mode == BodyMode::media || t.mode == BodyMode::undecided) {
            t.segmentBytes = segmentSize(t.easy);
            settleMeasure(t);
        }
    }
    t.seen += length;
    if (t.decided) return afterDecision(t, data, length);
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
        // Only a segment of media (or of an encrypted stream) is worth reading on.
        if (t.decided && t.sniff.status != SniffStatus::media && !t.measure.anyBytes) t.measure.on = false;
        // The bytes of this call past those taken in are still read here.
        if (t.decided && take < length) afterDecision(t, data + take, length - take);
        return length;
    }
    if (take < length) {
        t.capped = true;
        return 0;
    }
    return length;
}

// Ends a measuring read at its time also while no byte comes.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    Transfer& t = *static_cast<Transfer*>(user);
    if (!measureTimeUp(t)) return 0;
    t.measured = true;
    return 1;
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

// The failure of a transfer that libcurl ended with an error of its own; code is set where it has a number.
Failure failureOf(CURLcode code, CURL* easy, long status, int& number) {
    if (isTlsFailure(code)) return Failure::tls;
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_RESOLVE_PROXY:
            return Failure::dns;
        case CURLE_COULDNT_CONNECT: {
            long osError = 0;
            curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osError);
            return osError == ECONNREFUSED || osError == 0 ? Failure::refused : Failure::unreachable;
        }
        case CURLE_OPERATION_TIMEDOUT:
            return Failure::timeout;
        case CURLE_HTTP_RETURNED_ERROR:
            number = static_cast<int>(status);
            return Failure::httpStatus;
        case CURLE_TOO_MANY_REDIRECTS:
            return Failure::redirectLoop;
        case CURLE_UNSUPPORTED_PROTOCOL:
        case CURLE_URL_MALFORMAT:
            return Failure::badAddress;
        case CURLE_GOT_NOTHING:
            return Failure::noReply;
        case CURLE_RECV_ERROR:
        case CURLE_SEND_ERROR:
            return Failure::connectionLost;
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_BAD_CONTENT_ENCODING:
            return Failure::badReply;
        default:
            number = static_cast<int>(code);
            return Failure::otherError;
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
            return isTransientStatus(status);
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

void setProtocols(CURL* e, Step step, const std::string& requested) {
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
        // An HTTPS request to a host whose first connection is still in its TLS handshake waits to learn
        // whether it can share that connection (HTTP/2) rather than make one more. Plain HTTP is never
        // shared (HTTP/2 is asked for over TLS only), and there libcurl's wait kept the requests to a port
        // that refuses connections from starting until their time-out.
        if (requested.rfind("https:", 0) == 0) curl_easy_setopt(e, CURLOPT_PIPEWAIT, 1L);
    }
}

}  // namespace

RequestSetup::RequestSetup(const CheckOptions& options) : options_(options) {
    share_ = curl_share_init();
    icyAliases_ = curl_slist_append(nullptr, "ICY 200 OK");
    rangeOfCap_ = "0-" + std::to_string(std::max<std::size_t>(options_.mediaCapBytes, 1) - 1);
    // One thread uses these handles, so the share needs no locks; TLS sessions and DNS answers are
    // reused across sources on the same servers (connections are reused through the multi handle).
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
}

RequestSetup::~RequestSetup() {
    curl_share_cleanup(share_);
    curl_slist_free_all(icyAliases_);
}

void RequestSetup::prepare(Transfer& t, Step step, const std::string& url, curl_slist* headers, int leftMs,
                           bool wholeSegment, const MeasurePlan& measure) const {
    const std::string requested = escapeForRequest(url);
    CURL* e = t.easy;
    curl_easy_reset(e);
    t.step = step;
    t.mode = bodyModeOf(step);
    t.body.clear();
    t.sniff = {};
    t.decided = t.capped = false;
    t.seen = 0;
    t.handshaking = false;
    t.twin = nullptr;
    t.hedge = false;
    t.playlistCap = options_.playlistCapBytes;
    t.mediaCap = options_.mediaCapBytes;
    t.measure = measure;
    t.measureBytes = 0;
    if (measure.on && measure.bitrate > 0) settleMeasure(t);
    t.keep = measure.keepForStreams ? std::min(kStreamsKeepBytes, t.mediaCap) : 0;
    t.segmentBytes = 0;
    t.measured = false;
    t.firstByteAt = t.lastByteAt = {};
    curl_easy_setopt(e, CURLOPT_URL, requested.c_str());
    curl_easy_setopt(e, CURLOPT_PRIVATE, &t);
    curl_easy_setopt(e, CURLOPT_SHARE, share_);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(leftMs));
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(leftMs));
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
    if (headers) curl_easy_setopt(e, CURLOPT_HTTPHEADER, headers);
    setProtocols(e, step, requested);
    if (step == Step::connect || step == Step::rtsp) return;
    // A segment is a file: its first bytes asked for as a range end in time for its connection to serve
    // the next request (a body cut short closes it).
    // A measured one is asked for as far as the measurement reads (its bytes by its bitrate, else up to
    // kMeasureCapBytes until its size says).
    if (step == Step::segment && !wholeSegment) {
        const std::size_t last =
            measure.on ? std::max(t.measureBytes > 0 ? t.measureBytes : kMeasureCapBytes, t.mediaCap) : 0;
        if (last > 0) {
            const std::string range = "0-" + std::to_string(last - 1);
            curl_easy_setopt(e, CURLOPT_RANGE, range.c_str());  // libcurl keeps its own copy
        } else {
            curl_easy_setopt(e, CURLOPT_RANGE, rangeOfCap_.c_str());
        }
    }
    if (measure.on) {
        curl_easy_setopt(e, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(e, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl_easy_setopt(e, CURLOPT_XFERINFODATA, &t);
    }
    // SHOUTcast servers answer "ICY 200 OK" in place of an HTTP status line.
    curl_easy_setopt(e, CURLOPT_HTTP200ALIASES, icyAliases_);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &t);
}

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

bool silentSoFar(const Transfer& t) {
    long status = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &status);
    return status == 0 && t.seen == 0;
}

Clock::time_point requestEnd(const Transfer& t) {
    curl_off_t totalUs = 0;
    curl_easy_getinfo(t.easy, CURLINFO_TOTAL_TIME_T, &totalUs);
    return std::min(Clock::now(), t.added + std::chrono::microseconds(totalUs));
}

MediaReading mediaReading(const Transfer& t) {
    MediaReading r;
    if (t.seen == 0) return r;
    r.any = true;
    r.firstByte = t.firstByteAt;
    r.bytes = t.seen;
    r.tookUs = static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(t.lastByteAt - t.firstByteAt).count());
    // A body that came at once is taken as having taken a millisecond: no line is faster than its clock.
    const auto took = std::max<std::chrono::steady_clock::duration>(t.lastByteAt - t.firstByteAt,
                                                                    std::chrono::milliseconds(1));
    const double seconds = std::chrono::duration<double>(took).count();
    r.bytesPerSecond = static_cast<std::uint64_t>(static_cast<double>(t.seen) / seconds);
    r.segmentBytes = t.segmentBytes;
    return r;
}

Answer readAnswer(Transfer& t, CURLcode code, bool& untrustedCertificate) {
    Answer answer;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &answer.status);
    const bool cutByUs = t.decided || t.capped || t.measured;
    // A body cut short by the server is judged by the bytes that came.
    const bool partial = code == CURLE_PARTIAL_FILE && !t.body.empty();
    if (!cutByUs && code != CURLE_OK && !partial) {
        curl_off_t retryAfter = 0;
        curl_easy_getinfo(t.easy, CURLINFO_RETRY_AFTER, &retryAfter);
        answer.failure = failureOf(code, t.easy, answer.status, answer.code);
        answer.transient = isTransient(code, answer.status);
        answer.retryAfterS = static_cast<long>(retryAfter);
        untrustedCertificate = code == CURLE_PEER_FAILED_VERIFICATION;
        // An RTSP request answered in another protocol, or out of step.
        if (t.step == Step::rtsp && (code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_RTSP_CSEQ_ERROR ||
                                     code == CURLE_RTSP_SESSION_ERROR)) {
            answer.failure = Failure::badReply;
            answer.code = 0;
        }
        return answer;
    }
    char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    answer.finalUrl = effective ? effective : "";
    answer.mode = t.mode;
    answer.whole = !t.capped;
    if (t.mode == BodyMode::media || t.mode == BodyMode::undecided)
        answer.sniff = t.decided ? t.sniff : sniffMedia(t.body, true);
    answer.body = std::move(t.body);
    return answer;
}

}  // namespace mivuno::check
