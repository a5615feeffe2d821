#include "media/source_input.h"

extern "C" {
#include <libavutil/opt.h>
}

#include <cctype>
#include <cstdint>
#include <string_view>

namespace mivuno::media {

int Interrupt::ask(void* self) {
    const auto* me = static_cast<const Interrupt*>(self);
    return me->stopped() || me->timedOut() || me->guard_.exceeded() != FailureKind::none ? 1 : 0;
}

bool isSafeHeaderValue(const std::string& value) {
    for (const char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return false;
    }
    return true;
}

bool isAddress(const std::string& address) {
    const auto colon = address.find("://");
    if (colon == std::string::npos || colon == 0) return false;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = address[i];
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        const bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
        if (!letter && !(i > 0 && other)) return false;
    }
    return true;
}

namespace {

// The least likeness score a probed format must reach: half of what a file name's extension alone gives.
constexpr int kLeastProbeScore = AVPROBE_SCORE_EXTENSION / 2;

// The kind of an error of the library while opening.
SourceFailure openFailure(int code, const Interrupt& interrupt) {
    if (interrupt.stopped()) return {FailureKind::stopped};
    if (interrupt.guard().exceeded() != FailureKind::none) return {interrupt.guard().exceeded()};
    if (interrupt.timedOut() || code == AVERROR_EXIT) return {FailureKind::noAnswer};
    if (code == AVERROR_INVALIDDATA) return {FailureKind::notMedia};
    if (code == AVERROR_EOF || code == AVERROR(EIO)) return {FailureKind::cutShort};
    if (code == AVERROR_HTTP_NOT_FOUND) return {FailureKind::httpStatus, 404};
    if (code == AVERROR_HTTP_FORBIDDEN) return {FailureKind::httpStatus, 403};
    if (code == AVERROR_HTTP_UNAUTHORIZED) return {FailureKind::httpStatus, 401};
    if (code == AVERROR_HTTP_BAD_REQUEST) return {FailureKind::httpStatus, 400};
    if (code == AVERROR_HTTP_OTHER_4XX) return {FailureKind::httpClientError};
    if (code == AVERROR_HTTP_SERVER_ERROR) return {FailureKind::httpServerError};
    return {FailureKind::libraryFailed, 0, errorText(code)};
}

// The Content-Type an HTTP source was served with; empty for anything else.
std::string contentTypeOf(const AVFormatContext& input) {
    if (!input.pb) return {};
    std::uint8_t* value = nullptr;
    if (av_opt_get(input.pb, "mime_type", AV_OPT_SEARCH_CHILDREN, &value) < 0 || !value) return {};
    std::string out(reinterpret_cast<const char*>(value));
    av_free(value);
    return out;
}

bool isTextType(const std::string& type) {
    std::string lower;
    for (const char c : type) lower.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    return lower.rfind("text/", 0) == 0 || lower.rfind("application/xhtml", 0) == 0;
}

}  // namespace

InputContext openSource(const SourceRequest& request, Interrupt& interrupt, SourceFailure& failure) {
    quietLibraries();
    if (!isSafeHeaderValue(request.userAgent) || !isSafeHeaderValue(request.referer)) {
        failure = {FailureKind::unsafeHeader};
        return {};
    }
    AVFormatContext* raw = avformat_alloc_context();
    if (!raw) {
        failure = {FailureKind::outOfMemory};
        return {};
    }
    raw->interrupt_callback = interrupt.callback();
    interrupt.guard().install(*raw);
    Options options;
    const bool network = isAddress(request.address);
    options.set("protocol_whitelist", network ? "http,https,tls,tcp,crypto,httpproxy" : "file,crypto");
    if (network) {
        if (!request.userAgent.empty()) options.set("user_agent", request.userAgent);
        if (!request.referer.empty()) options.set("referer", request.referer);
        options.set("rw_timeout", "15000000");  // microseconds: one silent read fails, the interrupt ends all
        // A playlist that stops naming new segments (or names none, or itself) is given up after a few
        // reloads.
        options.set("m3u8_hold_counters", "8");
        // A kept-alive connection asks for the next playlist or segment past the guard's io_open.
        options.set("http_persistent", "0");
    }
    int status = avformat_open_input(&raw, request.address.c_str(), nullptr, options.address());
    if (status < 0) {  // the library has freed the context
        failure = openFailure(status, interrupt);
        return {};
    }
    InputContext input(raw);
    // A format guessed from a weak likeness is not media, nor is a web page or text the server calls so
    // (whatever raw format its bytes happen to resemble).
    const bool playlist = input->iformat && std::string_view(input->iformat->name) == "hls";
    if (input->probe_score < kLeastProbeScore ||
        (isTextType(contentTypeOf(*input)) && !playlist && input->probe_score < AVPROBE_SCORE_EXTENSION)) {
        failure = {FailureKind::notMedia};
        return {};
    }
    status = avformat_find_stream_info(input.get(), nullptr);
    if (status < 0) {
        failure = openFailure(status, interrupt);
        return {};
    }
    bool anyStream = false;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const auto type = input->streams[i]->codecpar->codec_type;
        if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO) anyStream = true;
    }
    if (!anyStream) {
        failure = openFailure(AVERROR_INVALIDDATA, interrupt);
        return {};
    }
    return input;
}

}  // namespace mivuno::media
