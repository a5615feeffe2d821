// mivuno-cli push: casts an address to a UPnP renderer (upnp://IP:PORT/CONTROLPATH), a Fling receiver
// (fling://IP:PORT), a Cast receiver (cast://IP:PORT), or a UPnP renderer named by its description address
// (http://..., see verb_search.cpp).
// In place of an address, a local file: served by the media server on the local address facing the device,
// that address pushed, and the file served until SIGINT or SIGTERM, with its subtitle (the .srt or .vtt
// beside it, or --subtitles FILE) served and announced beside it. After the renderer took Play, push waits
// (15 s, --wait S) until the renderer is seen playing, unless --no-wait.
#include "cast/castv2_client.h"
#include "cast/fling_cast.h"
#include "cast/media_time.h"
#include "cast/push_confirm.h"
#include "cast/upnp_cast.h"
#include "cli/arguments.h"
#include "cli/cast_receiver.h"
#include "cli/console.h"
#include "cli/device_arg.h"
#include "cli/verbs.h"
#include "platform/file_handle.h"
#include "platform/net.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "server/local_file_offer.h"
#include "server/media_address.h"
#include "server/media_types.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mivuno::cli {
namespace {

using Clock = std::chrono::steady_clock;

// The window's address buffer holds 2548 bytes with its terminator; the command line keeps its limit.
constexpr std::size_t kMaxAddress = 2547;
// --wait takes whole seconds up to this.
constexpr long kMaxWaitSeconds = 3600;

struct PushArgs {
    const char* device = nullptr;
    const char* target = nullptr;  // the address or the file
    const char* subtitles = nullptr;
    bool wait = true;
    std::chrono::milliseconds limit = cast::PlayConfirmation::kDefaultLimit;
};

int usage(const std::string& why) {
    return usageError("push", why);
}

// kExitDone, or the usage error's exit status.
int parseArgs(int argc, char** argv, PushArgs& args) {
    std::vector<const char*> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (a == "--no-wait") {
            args.wait = false;
        } else if (a == "--wait") {
            const std::optional<long> seconds =
                i + 1 < argc ? wholeNumberIn(argv[i + 1], 1, kMaxWaitSeconds) : std::nullopt;
            if (!seconds) return usage("--wait takes 1 to 3600 seconds");
            args.limit = std::chrono::seconds(*seconds);
            ++i;
        } else if (a == "--subtitles") {
            if (i + 1 >= argc) return usage("--subtitles needs a file");
            args.subtitles = argv[++i];
        } else if (a.size() > 2 && a.substr(0, 2) == "--") {
            return usage("unknown option " + std::string(a));
        } else {
            positional.push_back(argv[i]);
        }
    }
    if (positional.size() != 2) return usage("needs a device and an address or a file");
    args.device = positional[0];
    args.target = positional[1];
    return kExitDone;
}

int exitStatusOf(cast::PushStatus status) {
    switch (status) {
        case cast::PushStatus::done:
            return kExitDone;
        case cast::PushStatus::noAnswer:
            return kExitNoAnswer;
        case cast::PushStatus::refused:
        case cast::PushStatus::failed:
            break;
    }
    return kExitFailed;
}

// Reports a push that did not end done (unless the cast library showed it) and gives the exit status.
int reportPush(const cast::PushResult& result, const std::string& hostPort) {
    if (result.done()) return kExitDone;
    if (result.shown) return exitStatusOf(result.status);
    if (result.status == cast::PushStatus::refused) {
        std::fprintf(stderr, "error: %s\n", cast::faultText(result.fault).c_str());
    } else if (!result.connected) {
        std::fprintf(
            stderr, "mivuno-cli push: %s to %s\n",
            result.status == cast::PushStatus::noAnswer ? "no connection in time" : "could not connect",
            hostPort.c_str());
    } else {
        std::fprintf(stderr, "error: %s\n", result.detail.c_str());
    }
    return exitStatusOf(result.status);
}

std::string timeText(const std::optional<std::chrono::milliseconds>& time) {
    return time ? cast::formatMediaTime(*time) : std::string("-");
}

// Waits for the renderer to be seen playing; the exit status after a line on stderr.
int confirm(const discovery::CastDevice& record, const PushArgs& args, Clock::time_point playAccepted) {
    cast::ConfirmOptions options;
    options.limit = args.limit;
    const cast::ConfirmOutcome outcome = cast::confirmPlay(record.snapshot(), options, nullptr, playAccepted);
    const double seconds = static_cast<double>(outcome.elapsed.count()) / 1000.0;
    const cast::PlayPoll& last = outcome.last;
    switch (outcome.verdict) {
        case cast::PlayVerdict::playing:
            std::fprintf(stderr, "mivuno-cli push: playing (seen %.1f s after Play: %s, %s / %s)\n", seconds,
                         last.state.c_str(), timeText(last.position).c_str(),
                         timeText(last.duration).c_str());
            return kExitDone;
        case cast::PlayVerdict::refused:
            if (last.kind == cast::PlayPoll::Kind::fault)
                std::fprintf(stderr, "error: %s\n", cast::faultText(outcome.fault).c_str());
            else
                std::fprintf(stderr, "error: the device did not play (%s %.1f s after Play)\n",
                             last.state.c_str(), seconds);
            return kExitFailed;
        case cast::PlayVerdict::unconfirmed:
            std::fprintf(stderr,
                         "mivuno-cli push: playback not confirmed within %.0f s (last seen: %s, %s / %s)\n",
                         static_cast<double>(args.limit.count()) / 1000.0, last.state.c_str(),
                         timeText(last.position).c_str(), timeText(last.duration).c_str());
            return kExitNoAnswer;
        case cast::PlayVerdict::noAnswer:
        case cast::PlayVerdict::keepPolling:
            break;
    }
    std::fprintf(stderr, "mivuno-cli push: the device did not answer GetTransportInfo and GetPositionInfo\n");
    return kExitNoAnswer;
}

// Pushes to a UPnP renderer and, unless --no-wait, waits for it to play. onPlay runs once the renderer took
// Play (before the wait).
template <typename OnPlay>
int pushUpnp(const discovery::CastDevice& record, const std::string& hostPort, const cast::MediaOffer& offer,
             const PushArgs& args, OnPlay onPlay) {
    ConsoleMessages messages;
    const cast::PushResult result = cast::castToUpnpRenderer(record, offer, messages);
    const Clock::time_point playAccepted = Clock::now();
    if (const int status = reportPush(result, hostPort); status != kExitDone) return status;
    onPlay();
    return args.wait ? confirm(record, args, playAccepted) : kExitDone;
}

// The push to a Cast receiver of an address (the file's served address for a file).
int pushCast(const discovery::CastDeviceFields& device, const std::string& address, std::string_view typedBy,
             const PushArgs& args) {
    CastPushArgs push;
    push.address = address;
    bool live = false;
    push.contentType = cast::castContentTypeOf(typedBy, live);
    push.title = server::mediaFileName(typedBy);
    push.wait = args.wait;
    push.limit = args.limit;
    return pushToCastReceiver(device, push);
}

int pushAddress(const discovery::CastDevice& record, const std::string& hostPort, const PushArgs& args) {
    if (record.snapshot().kind == discovery::kCastReceiver)
        return pushCast(record.snapshot(), args.target, args.target, args);
    if (record.snapshot().kind == discovery::kFlingReceiver) {
        // The receiver takes the address in the ANSI code page, as the window sends it; it answers nothing,
        // so there is nothing to wait for.
        return reportPush(cast::castToFlingReceiver(record, platform::utf8ToAnsi(args.target)), hostPort);
    }
    return pushUpnp(record, hostPort, cast::addressOffer(args.target), args, [] {});
}

// Serves the file on the address facing the device, pushes that address, prints it and serves until SIGINT
// or SIGTERM. A push the device refuses or fails ends the serving at once (exit 1); one that is not confirmed
// keeps serving and exits 3 at the end.
int pushFile(const discovery::CastDevice& record, const std::string& hostPort, const PushArgs& args) {
    const discovery::CastDeviceFields device = record.snapshot();
    const std::string deviceIp(discovery::fieldText(device.ip));  // every way of naming a device fills it
    platform::IgnoreSigpipe ignoreSigpipe;
    server::LocalFileOffer offer;
    offer.listLocalAddresses();
    // A Cast receiver's player is a web page: it is served with any origin allowed.
    const server::OfferedDevice to{deviceIp, {}, device.kind == discovery::kCastReceiver};
    const server::Offer offered = offer.offer(to, platform::utf8ToAnsi(args.target), args.target,
                                              args.subtitles ? std::string_view(args.subtitles) : "");
    if (offered.status == server::OfferStatus::noLocalAddress) {
        std::fprintf(stderr, "mivuno-cli push: this machine has no network address to serve %s on\n",
                     args.target);
        return kExitFailed;
    }
    if (offered.status == server::OfferStatus::serverNotStarted) {
        std::fprintf(stderr, "mivuno-cli push: the media server could not start\n");
        return kExitFailed;
    }
    bool played = false;  // the device took the served address and Play
    auto printAddress = [&] {
        played = true;
        std::printf("%s\n", offered.address.c_str());
        std::fflush(stdout);
    };
    int pushed = kExitDone;
    if (device.kind == discovery::kFlingReceiver) {
        pushed = reportPush(cast::castToFlingReceiver(record, offered.address), hostPort);
        if (pushed == kExitDone) printAddress();
    } else if (device.kind == discovery::kCastReceiver) {
        pushed = pushCast(device, offered.address, args.target, args);
        // The receiver keeps playing what it loaded after the control connection ends: serve on.
        if (pushed != kExitFailed) printAddress();
    } else {
        pushed =
            pushUpnp(record, hostPort, cast::localFileMediaOffer(offered, server::mediaFileName(args.target)),
                     args, printAddress);
    }
    if (played && pushed != kExitFailed) {
        std::fprintf(stderr, "mivuno-cli push: serving %s until SIGINT or SIGTERM\n", args.target);
        platform::waitForTerminationSignal();
    }
    offer.withdraw();
    server::waitForIdle(offer.mediaServer(), 3000);
    return pushed;
}

// kExitDone when the --subtitles file is one the media server can serve as the video's subtitle: a .srt or
// .vtt file (by its extension, letter case ignored) that is a regular file and can be opened; else a line
// on stderr and kExitUsage.
int checkSubtitleFile(const char* path) {
    if (server::mediaTypeOfFile(path).mediaClass != server::MediaClass::subtitle) {
        std::fprintf(stderr, "error: the subtitle file \"%s\" is neither .srt nor .vtt\n", path);
        return kExitUsage;
    }
    const platform::OpenedFile opened = platform::openRegularFile(path);
    if (!opened.ok()) {
        std::fprintf(stderr, "error: the subtitle file \"%s\" cannot be opened: %s\n", path,
                     opened.message().c_str());
        return kExitUsage;
    }
    return kExitDone;
}

}  // namespace

int runPush(int argc, char** argv) {
    PushArgs args;
    if (const int parsed = parseArgs(argc, argv, args); parsed != kExitDone) return parsed;
    const bool isFile = !hasUrlScheme(args.target);
    if (isFile) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::path(args.target), error)) {
            std::fprintf(
                stderr,
                "mivuno-cli push: \"%s\" is neither an address (SCHEME://...) nor an existing regular "
                "file\n",
                args.target);
            return kExitUsage;
        }
        if (args.subtitles) {
            if (const int checked = checkSubtitleFile(args.subtitles); checked != kExitDone) return checked;
        }
        // Before any thread starts (the description fetch, the media server): the signals that end the
        // serving are taken by one wait in pushFile.
        platform::blockTerminationSignals();
    } else if (args.subtitles) {
        return usage("--subtitles goes with a local file");
    }
    if (!isFile && std::strlen(args.target) > kMaxAddress)
        return usage("the address is longer than 2547 bytes");

    discovery::CastDevice record;
    std::string hostPort;
    if (const int resolved = resolveDevice("push", args.device, DeviceNeeds{.fling = true}, record, hostPort);
        resolved != kExitDone)
        return resolved;
    if (isFile) return pushFile(record, hostPort, args);
    return pushAddress(record, hostPort, args);
}

}  // namespace mivuno::cli
