/*
 * Turns each answer to a request into the next request or a verdict, keeping the walk's place
 * between calls. begin() resets the walk, then answered() sorts replies by step, status and body
 * mode. Playlists and manifests fill needs_, which nextNeed() works through one fetch at a time
 * until it is empty and the source counts as ok. A Next of kind fail is not final: retryOf()
 * judges whether the same request is made again, and afterFailure() moves on to an alternate
 * segment or variant, or ends in dead. Both rely on the step and addresses that the last fetch()
 * stored.
 */
#include "check/source_walk.h"

#include "check/channel_check.h"
#include "check/dash_manifest.h"
#include "check/hls_playlist.h"
#include "check/uri_resolve.h"

#include <utility>

namespace mivuno::check {

namespace {

// Variants of a master playlist tried: the chosen one, and the next one when it fails.
constexpr int kVariantsTried = 2;
// AES-128 and SAMPLE-AES keys are 16 bytes; a body of fewer is no key.
constexpr std::size_t kKeyBytes = 16;

}  // namespace

// A probe or variant address may turn out to be a playlist, a manifest or media, so its mode stays
// undecided until bytes come.
BodyMode bodyModeOf(Step step) {
    if (step == Step::segment) return BodyMode::media;
    if (step == Step::key || step == Step::init) return BodyMode::raw;
    return BodyMode::undecided;
}

Next Next::fetch(Step step, std::string url, std::string alternate) {
    Next next;
    next.kind = Kind::fetch;
    next.step = step;
    next.url = std::move(url);
    next.alternate = std::move(alternate);
    return next;
}

Next Next::ok(std::string kind) {
    Next next;
    next.kind = Kind::ok;
    next.okKind = std::move(kind);
    return next;
}

Next Next::fail(Failure failure, int code, bool transient, long retryAfterS) {
    Next next;
    next.kind = Kind::fail;
    next.failure = failure;
    next.code = code;
    next.transient = transient;
    next.retryAfterS = retryAfterS;
    return next;
}

Next Next::handshake() {
    Next next;
    next.kind = Kind::handshake;
    return next;
}

// Passes no transient flag or Retry-After, so a dead verdict is never taken for one worth trying
// again.
Next Next::dead(Failure failure, int code) {
    Next next = fail(failure, code);
    next.kind = Kind::dead;
    return next;
}

bool isTransientStatus(long status) {
    return status == 429 || (status >= 500 && status <= 599);
}

// Example: a first 429 with Retry-After 2 and 5000 ms left gives again after 2000 ms. With
// Retry-After 8 the pause does not fit: requeue if othersOnHost, else none.
Retry retryOf(const Next& failure, int msLeft, bool retried, bool othersOnHost) {
    if (!failure.transient || failure.failure == Failure::timeout) return {};
    const bool busy = failure.failure == Failure::httpStatus && failure.code == 429;
    const long pauseMs = !busy                     ? 0L
                         : failure.retryAfterS > 0 ? failure.retryAfterS * 1000L
                                                   : static_cast<long>(kRetryPauseMs);
    const bool fits = pauseMs < msLeft;
    // Comes before the retried test below, so a second 429 can still requeue. Without a
    // Retry-After it requeues even when kRetryPauseMs would fit.
    if (busy && (!fits || failure.retryAfterS == 0 || retried) && othersOnHost)
        return {Retry::Kind::requeue, 0};
    if (retried || !fits) return {};
    return {Retry::Kind::again, pauseMs};
}

// wholeSegments_ is left out of the reset on purpose: what the server refused in one try holds for
// the next.
Next SourceWalk::begin(const AddressPlan& plan) {
    playlists_ = 0;
    variants_.clear();
    variantInfo_.clear();
    facts_ = {};
    variantAt_ = 0;
    variantsTried_ = 0;
    needs_.clear();
    nextNeed_ = 0;
    encrypted_ = false;
    okKind_ = "hls";
    switch (plan.kind) {
        case AddressKind::rtsp:
            return fetch(Step::rtsp, plan.url);
        case AddressKind::rtmp:
            return fetch(Step::connect, std::string(plan.tls ? "https://" : "http://") + plan.host + ":" +
                                            std::to_string(plan.port) + "/");
        default:
            return fetch(Step::probe, plan.url);
    }
}

// Copies are kept before the strings move on: answered() may ask for the same url_ again, and
// afterFailure() takes alternate_.
Next SourceWalk::fetch(Step step, std::string url, std::string alternate) {
    step_ = step;
    url_ = url;
    alternate_ = alternate;
    return Next::fetch(step, std::move(url), std::move(alternate));
}

// Swapping with empty vectors gives their memory back, where clear() would keep the capacity.
void SourceWalk::release() {
    std::vector<std::string>().swap(variants_);
    std::vector<VariantInfo>().swap(variantInfo_);
    std::vector<Need>().swap(needs_);
}

Next SourceWalk::answered(Answer answer, double now) {
    if (answer.failure != Failure::none) {
        // The same segment is asked for again, its alternate kept. The flag lets this happen once;
        // a later 416 goes on as a plain failure.
        if (step_ == Step::segment && answer.status == 416 && !wholeSegments_) {
            wholeSegments_ = true;
            return fetch(Step::segment, url_, alternate_);
        }
        return Next::fail(answer.failure, answer.code, answer.transient, answer.retryAfterS);
    }
    // Must come before the status tests: a bare connection has no reply, so its status would read
    // as a failure.
    if (step_ == Step::connect) return Next::handshake();
    const long status = answer.status;
    const bool success = status >= 200 && status <= 299;
    if (step_ == Step::rtsp) {
        if (success) return Next::ok("rtsp");
        // Status 0 means that something answered without a usable status line.
        return Next::fail(status == 0 ? Failure::badReply : Failure::rtspStatus, static_cast<int>(status),
                          isTransientStatus(status));
    }
    if (!success) return Next::fail(Failure::httpStatus, static_cast<int>(status), isTransientStatus(status));
    if (answer.mode == BodyMode::playlist) return afterPlaylist(answer);
    if (answer.mode == BodyMode::document) return afterDocument(answer, now);
    return afterMedia(answer);
}

Next SourceWalk::afterMedia(const Answer& answer) {
    const bool empty = answer.body.empty();
    switch (step_) {
        case Step::key:
            if (answer.body.size() < kKeyBytes) return Next::fail(Failure::noKey);
            return nextNeed();
        case Step::init:
            if (empty) return Next::fail(Failure::noInitSection);
            return nextNeed();
        case Step::segment:
            // Encrypted segments show no media bytes; a segment that is there at all is what can be known.
            if (answer.sniff.status == SniffStatus::media || (encrypted_ && !empty)) return nextNeed();
            return Next::fail(Failure::notMedia);
        default:
            if (answer.sniff.status != SniffStatus::media) return Next::fail(Failure::notMedia);
            // Media straight from a variant's address still counts as hls, since a playlist led
            // there.
            return Next::ok(playlists_ > 0 ? "hls" : answer.sniff.kind);
    }
}

// The index moves on before the fetch, so an entry is handed out once and its strings can be moved
// from.
Next SourceWalk::nextNeed() {
    if (nextNeed_ >= needs_.size()) return Next::ok(okKind_);
    Need need = std::move(needs_[nextNeed_++]);
    return fetch(need.step, std::move(need.url), std::move(need.alternate));
}

Next SourceWalk::afterPlaylist(const Answer& answer) {
    const std::string& base = answer.finalUrl;
    Playlist playlist = parsePlaylist(answer.body, answer.whole);
    if (playlist.firstUri.empty()) return Next::fail(Failure::emptyPlaylist);
    // The count runs over the whole try, variants included, so playlists naming each other end
    // here. dead rather than fail keeps afterFailure() from trying further variants.
    if (++playlists_ > kMaxPlaylists) return Next::dead(Failure::playlistLoop);
    okKind_ = "hls";
    needs_.clear();
    nextNeed_ = 0;
    if (playlist.kind == PlaylistKind::master) {
        variants_.clear();
        for (const std::string& v : playlist.variants) variants_.push_back(resolveUri(base, v));
        variantInfo_ = std::move(playlist.variantInfo);
        variantAt_ = 0;
        variantsTried_ = 1;
        takeVariant();
        return fetch(Step::variant, variants_.front());
    }
    encrypted_ = playlist.encrypted;
    // Sets this one field only: the bandwidth, size and codecs that takeVariant() took from the
    // master playlist must survive.
    facts_.segmentSeconds = playlist.firstSeconds;
    if (!playlist.keyUri.empty()) needs_.push_back({Step::key, resolveUri(base, playlist.keyUri), {}});
    if (!playlist.mapUri.empty()) needs_.push_back({Step::init, resolveUri(base, playlist.mapUri), {}});
    // With a single segment, oldest and newest are the same address, so there is no alternate to
    // fall back on.
    std::string newest =
        playlist.lastUri == playlist.firstUri ? std::string() : resolveUri(base, playlist.lastUri);
    // Goes in last, so a missing key or init section fails the source before a segment is fetched.
    needs_.push_back({Step::segment, resolveUri(base, playlist.firstUri), std::move(newest)});
    return nextNeed();
}

Next SourceWalk::afterDocument(const Answer& answer, double now) {
    if (!isDashManifest(answer.body)) return Next::fail(Failure::notMedia);
    const DashFirst first = firstDashSegment(answer.body, answer.finalUrl, now);
    if (!first.found) return Next::fail(Failure::emptyManifest);
    okKind_ = "dash";
    encrypted_ = false;
    facts_ = {first.bandwidth, first.width, first.height, first.codecs, 0};
    needs_.clear();
    nextNeed_ = 0;
    if (!first.initUrl.empty()) needs_.push_back({Step::init, first.initUrl, {}});
    // A media segment in fMP4 or WebM, also without its init section, begins with boxes the sniffer knows.
    needs_.push_back({Step::segment, first.mediaUrl, first.alternateUrl});
    return nextNeed();
}

// Clears first, so a variant without attributes does not show those of the one before.
void SourceWalk::takeVariant() {
    facts_ = {};
    if (variantAt_ >= variantInfo_.size()) return;
    const VariantInfo& v = variantInfo_[variantAt_];
    facts_ = {v.bandwidth, v.width, v.height, v.codecs, 0};
}

// With three variants whose segments all fail: the first one's oldest and newest, then the second
// one's, then dead. The third is never asked, as kVariantsTried is 2.
Next SourceWalk::afterFailure(const Next& failure) {
    // The oldest segment of a live window may be gone already: the newest is there.
    if (step_ == Step::segment && !alternate_.empty()) {
        std::string newest = std::move(alternate_);
        // Passes no alternate, which empties alternate_: a failure of the newest segment falls
        // through to the variants.
        return fetch(Step::segment, std::move(newest));
    }
    if (!variants_.empty() && variantsTried_ < kVariantsTried && variantAt_ + 1 < variants_.size()) {
        ++variantsTried_;
        ++variantAt_;
        takeVariant();
        needs_.clear();
        nextNeed_ = 0;
        return fetch(Step::variant, variants_[variantAt_]);
    }
    // The verdict carries the last failure met, not the first.
    return Next::dead(failure.failure, failure.code);
}

}  // namespace mivuno::check
