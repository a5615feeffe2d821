#include "media/fetch_guard.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace mivuno::media {

// A response the libraries read, and what the guard has seen of it. The guard reads it in place of the
// context's own read function (which it calls): the library hands that function the I/O's opaque pointer
// only (its URL context), so each body is found by that pointer in the table below.
struct FetchGuard::Body {
    FetchGuard* guard = nullptr;
    AVIOContext* io = nullptr;
    void* opaque = nullptr;
    int (*read)(void*, std::uint8_t*, int) = nullptr;
    std::string head;  // the first bytes, until it is known whether the body is a playlist
    bool known = false;
    bool playlist = false;  // it begins with #EXTM3U
    std::size_t bytes = 0;  // of a playlist: its text so far
    std::string line;       // the beginning of the line being read (as long as the longest tag looked for)
    bool master = false;    // a line of it names a variant
    int variants = 0;
};

namespace {

constexpr std::string_view kPlaylistTag = "#EXTM3U";
constexpr std::string_view kVariantTag = "#EXT-X-STREAM-INF:";
constexpr std::string_view kRenditionTag = "#EXT-X-MEDIA:";

std::mutex& bodiesLock() {
    static std::mutex lock;
    return lock;
}

// The bodies being read by every guard of the process, by their I/O's opaque pointer.
std::unordered_map<void*, FetchGuard::Body*>& bodiesByOpaque() {
    static std::unordered_map<void*, FetchGuard::Body*> table;
    return table;
}

void forget(FetchGuard::Body& body) {
    std::lock_guard<std::mutex> hold(bodiesLock());
    auto& table = bodiesByOpaque();
    const auto found = table.find(body.opaque);
    if (found != table.end() && found->second == &body) table.erase(found);
}

FetchGuard::Body* bodyOf(void* opaque) {
    std::lock_guard<std::mutex> hold(bodiesLock());
    auto& table = bodiesByOpaque();
    const auto found = table.find(opaque);
    return found == table.end() ? nullptr : found->second;
}

}  // namespace

FetchGuard::FetchGuard() = default;

FetchGuard::~FetchGuard() {
    for (const auto& body : bodies_) forget(*body);
}

void FetchGuard::install(AVFormatContext& context) {
    defaultOpen_ = context.io_open;
    defaultClose_ = context.io_close2;
    context.opaque = this;
    context.io_open = &FetchGuard::open;
    context.io_close2 = &FetchGuard::close;
}

void FetchGuard::exceed(FailureKind kind) {
    FailureKind none = FailureKind::none;
    exceeded_.compare_exchange_strong(none, kind);
}

// Each open is one request. Once a bound is passed nothing more is asked for.
int FetchGuard::open(AVFormatContext* context, AVIOContext** io, const char* url, int flags,
                     AVDictionary** options) {
    auto* me = static_cast<FetchGuard*>(context->opaque);
    if (me->exceeded() != FailureKind::none) return AVERROR_EXIT;
    if (++me->requests_ > kMaxRequests) {
        me->exceed(FailureKind::tooManyRequests);
        return AVERROR_EXIT;
    }
    const int status = me->defaultOpen_(context, io, url, flags, options);
    if (status < 0 || !*io || !(*io)->read_packet || !(*io)->opaque) return status;
    auto body = std::make_unique<Body>();
    body->guard = me;
    body->io = *io;
    body->opaque = (*io)->opaque;
    body->read = (*io)->read_packet;
    {
        std::lock_guard<std::mutex> hold(bodiesLock());
        bodiesByOpaque()[body->opaque] = body.get();
    }
    (*io)->read_packet = &FetchGuard::read;
    me->bodies_.push_back(std::move(body));
    return status;
}

int FetchGuard::close(AVFormatContext* context, AVIOContext* io) {
    auto* me = static_cast<FetchGuard*>(context->opaque);
    const auto found = std::find_if(me->bodies_.begin(), me->bodies_.end(),
                                    [io](const std::unique_ptr<Body>& body) { return body->io == io; });
    if (found != me->bodies_.end()) {
        forget(**found);
        io->read_packet = (*found)->read;
        me->bodies_.erase(found);
    }
    return me->defaultClose_ ? me->defaultClose_(context, io) : avio_close(io);
}

int FetchGuard::read(void* opaque, std::uint8_t* data, int size) {
    Body* body = bodyOf(opaque);
    if (!body) return AVERROR(EIO);
    if (body->guard->exceeded() != FailureKind::none) return AVERROR_EXIT;
    const int got = body->read(opaque, data, size);
    if (got <= 0) return got;
    return body->guard->take(*body, data, got);
}

// A playlist's text is measured and its lines looked at as they come: a line that names a variant or a
// rendition is counted when its tag is complete, and the text is cut at the beginning of the line (or the
// byte) that passes a bound.
int FetchGuard::take(Body& body, const std::uint8_t* data, int size) {
    const auto* text = reinterpret_cast<const char*>(data);
    int at = 0;
    if (!body.known) {
        const int wanted = std::min<int>(size, int(kPlaylistTag.size() - body.head.size()));
        body.head.append(text, std::size_t(wanted));
        if (body.head.size() < kPlaylistTag.size() && body.head == kPlaylistTag.substr(0, body.head.size()))
            return size;  // too short to tell yet: at most six bytes are handed on unmeasured
        body.known = true;
        body.playlist = body.head == kPlaylistTag;
    }
    if (!body.playlist) return size;
    int lineStart = 0;  // where the line being read begins in these bytes (0: before them)
    for (; at < size; ++at) {
        if (++body.bytes > kMaxPlaylistBytes || ++playlistBytes_ > kMaxPlaylistBytesBeforeMedia) {
            exceed(FailureKind::playlistTooLarge);
            break;
        }
        const char c = text[at];
        if (c == '\n' || c == '\r') {
            body.line.clear();
            lineStart = at + 1;
            continue;
        }
        if (body.line.size() >= kVariantTag.size()) continue;
        body.line.push_back(c);
        if (body.line != kVariantTag && body.line != kRenditionTag) continue;
        if (body.line == kVariantTag && !body.master) {
            body.master = true;
            if (++masters_ > kMaxMasterPlaylists) {
                exceed(FailureKind::playlistLoop);
                at = lineStart;
                break;
            }
        }
        if (++body.variants > kMaxVariants) {
            exceed(FailureKind::tooManyVariants);
            at = lineStart;
            break;
        }
    }
    return at > 0 ? at : AVERROR_EXIT;
}

}  // namespace mivuno::media
