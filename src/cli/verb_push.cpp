// mivuno-cli push: casts an address to a UPnP renderer (upnp://IP:PORT/CONTROLPATH), a Fling receiver
// (fling://IP:PORT), a Cast receiver (cast://IP:PORT), or a UPnP renderer named by its description address
// (http://..., see verb_search.cpp).
// In place of an address, a local file: served by the media server on the local address facing the device
// (on a fixed port with --port N), that address pushed, and the file served until SIGINT or SIGTERM, with
// its subtitle (the .srt or .vtt beside it, or --subtitles FILE) served and announced beside it. After the
// renderer took Play, push waits (15 s, --wait S) until the renderer is seen playing, unless --no-wait: the
// playback session's push and confirmation, whose events this thread waits for.
#include "cast/media_time.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/device_arg.h"
#include "cli/session_events.h"
#include "cli/verbs.h"
#include "platform/file_handle.h"
#include "platform/net.h"
#include "platform/path_text.h"
#include "platform/signals.h"
#include "platform/text.h"
#include "server/local_file_offer.h"
#include "server/media_address.h"
#include "server/media_types.h"
#include "session/bridge_push.h"
#include "session/device_ports.h"
#include "session/session.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace mivuno::cli {
namespace {

// The window's address buffer holds 2548 bytes with its terminator; the command line keeps its limit.
constexpr std::size_t kMaxAddress = 2547;
// --wait takes whole seconds up to this.
constexpr long kMaxWaitSeconds = 3600;
// What is printed when the bridge's source falls silent.
constexpr const char* kSilentSourceText = "频道无响应";
// What is printed when the television asks its user to allow this device; the push waits for the answer.
constexpr const char* kAllowText = "mivuno-cli push: allow this device on the TV\n";

struct PushArgs {
    const char* device = nullptr;
    const char* target = nullptr;  // the address or the file
    const char* subtitles = nullptr;
    bool wait = true;
    std::chrono::milliseconds limit = session::ConfirmLimits::kDefaultLimit;
    std::uint16_t port = 0;  // the media server's port; 0: one the system picks
    session::BridgeOptions bridge;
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
        } else if (a == "--port") {
            const std::optional<long> port =
                i + 1 < argc ? wholeNumberIn(argv[i + 1], 1, 65535) : std::nullopt;
            if (!port) return usage("--port takes 1 to 65535");
            args.port = static_cast<std::uint16_t>(*port);
            ++i;
        } else if (a == "--subtitles") {
            if (i + 1 >= argc) return usage("--subtitles needs a file");
            args.subtitles = argv[++i];
        } else if (a == "--via") {
            if (i + 1 >= argc || !media::parseChoice(argv[i + 1], args.bridge.via))
                return usage("--via takes auto, direct or relay");
            ++i;
        } else if (a == "--user-agent" || a == "--referer") {
            media::SourceRequest request;
            if (const int read = readSourceOptions("push", std::min(argc, i + 2), argv, i, request);
                read != kExitDone)
                return read;
            if (a == "--user-agent")
                args.bridge.userAgent = request.userAgent;
            else
                args.bridge.referer = request.referer;
            ++i;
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

int exitStatusOf(const cast::CallResult& result) {
    switch (result.outcome) {
        case cast::CallOutcome::done:
            return kExitDone;
        case cast::CallOutcome::noAnswer:
            return kExitNoAnswer;
        case cast::CallOutcome::refused:
        case cast::CallOutcome::failed:
            break;
    }
    return kExitFailed;
}

// The line of a push that failed before the device could take it, as "CAPTION: TEXT".
const char* failureLine(cast::PushFailure failure) {
    switch (failure) {
        case cast::PushFailure::noSocket:
            return "Error: Socket creation failed!\n";
        case cast::PushFailure::closedAtStop:
            return "失败: 0000\n";
        case cast::PushFailure::silentAtStop:
            return "失败: -1\n";
        case cast::PushFailure::notDelivered:
        case cast::PushFailure::unsafeDevice:
            return "URL: send failed with error\n";
        case cast::PushFailure::none:
            break;
    }
    return "";
}

// Reports a push that did not end done and gives the exit status.
int reportPush(const session::PushCall& push, const std::string& hostPort) {
    const cast::CallResult& result = push.result;
    if (result.ok()) return kExitDone;
    if (push.failure != cast::PushFailure::none) {
        std::fputs(failureLine(push.failure), stderr);
        return exitStatusOf(result);
    }
    if (result.outcome == cast::CallOutcome::refused) {
        std::fprintf(stderr, "error: %s\n", cast::explained(result).c_str());
    } else if (!push.connected) {
        std::fprintf(
            stderr, "mivuno-cli push: %s to %s\n",
            result.outcome == cast::CallOutcome::noAnswer ? "no connection in time" : "could not connect",
            hostPort.c_str());
    } else {
        std::fprintf(stderr, "error: %s\n", result.text.c_str());
    }
    return exitStatusOf(result);
}

std::string timeText(const std::optional<std::chrono::milliseconds>& time) {
    return time ? cast::formatMediaTime(*time) : std::string("-");
}

// "PLAYING, 0:00:01 / 0:00:30": what the last poll read.
std::string lastSeen(const session::PlayPoll& last) {
    return std::string(cast::transportStateText(last.state)) + ", " + timeText(last.position) + " / " +
           timeText(last.duration);
}

// The exit status of the push and its confirmation, after a line on stderr.
int reportOutcome(const session::PushReport& report, const PushArgs& args, const std::string& hostPort) {
    const double seconds = static_cast<double>(report.elapsed.count()) / 1000.0;
    switch (report.outcome) {
        case session::PushOutcome::pushed:
            return kExitDone;
        case session::PushOutcome::pushFailed:
        case session::PushOutcome::stopped:
            return reportPush(report.push, hostPort);
        case session::PushOutcome::offerFailed:
            if (report.offered.status == server::OfferStatus::noLocalAddress)
                std::fprintf(stderr, "mivuno-cli push: this machine has no network address to serve %s on\n",
                             args.target);
            else
                std::fprintf(stderr, "mivuno-cli push: the media server could not start\n");
            return kExitFailed;
        case session::PushOutcome::playing:
            std::fprintf(stderr, "mivuno-cli push: playing (seen %.1f s after Play: %s)\n", seconds,
                         lastSeen(report.last).c_str());
            return kExitDone;
        case session::PushOutcome::refused:
            if (report.reason == session::RefusalReason::fault)
                std::fprintf(stderr, "error: %s\n", cast::explained(report.fault).c_str());
            else if (report.reason == session::RefusalReason::foreignUri)
                std::fprintf(stderr, "error: the device did not take our address: it holds %s\n",
                             printableLine(report.last.uri).c_str());
            else
                std::fprintf(stderr, "error: the device did not play (%s %.1f s after Play)\n",
                             std::string(cast::transportStateText(report.last.state)).c_str(), seconds);
            return kExitFailed;
        case session::PushOutcome::notFetched:
            std::fprintf(stderr, "error: the device did not fetch %s: is a firewall blocking port %u?\n",
                         report.address.c_str(), static_cast<unsigned>(report.offered.port));
            return kExitFailed;
        case session::PushOutcome::unconfirmed:
            std::fprintf(stderr, "mivuno-cli push: playback not confirmed within %.0f s (last seen: %s)\n",
                         static_cast<double>(args.limit.count()) / 1000.0, lastSeen(report.last).c_str());
            return kExitNoAnswer;
        case session::PushOutcome::noAnswer:
            break;
    }
    std::fprintf(stderr, "mivuno-cli push: the device did not answer GetTransportInfo and GetPositionInfo\n");
    return kExitNoAnswer;
}

// The push, chosen by the session (direct, through the bridge, or direct and then through the bridge), and
// its confirmation: the window's playback session, which makes only the push's calls here, while this thread
// waits for its events; the address printed once the device took Play. A local file or a bridged stream is
// served until SIGINT or SIGTERM; a push the device refused or failed ends the serving at once (exit 1), one
// that is not confirmed keeps serving and exits 3 at the end.
int pushChosen(const std::shared_ptr<discovery::CastDevice>& record, const std::string& hostPort,
               const PushArgs& args, bool isFile) {
    const discovery::CastDeviceFields device = record->snapshot();
    platform::IgnoreSigpipe ignoreSigpipe;
    server::MediaServerOptions serverOptions;
    serverOptions.port = args.port;
    auto offer = std::make_shared<server::LocalFileOffer>(server::LocalFileOfferOptions{{}, serverOptions});
    offer->listLocalAddresses();

    session::PushSource source;
    if (isFile)
        source = session::FileSource{
            platform::utf8ToAnsi(args.target), args.target, args.subtitles ? args.subtitles : "", {}};
    else
        source = session::AddressSource{args.target, {}, args.bridge.userAgent, args.bridge.referer};
    // every way of naming a device fills its ip
    session::ChoosingPush push = session::choosingPush(
        std::move(source), offer, std::string(discovery::fieldText(device.ip)), args.bridge.via);
    push.confirm = args.wait;
    SessionEvents events;
    // The signals that end the serving are taken by one wait below: blocked in the session's worker and on
    // this thread before the media server's and the pipeline's threads start (a local file blocks them before
    // any thread).
    push.beforeServing = [&events] {
        platform::blockTerminationSignals();
        events.runOnWaitingThread([] { platform::blockTerminationSignals(); });
    };
    const std::string deviceIp = push.deviceIp;

    session::SessionOptions options;
    options.confirm.limit = args.limit;
    options.follows = false;
    // What the push chose, heard before its outcome; the bridge lives as long as the session.
    session::ChosenPush chosen;
    session::BridgeServing* bridge = nullptr;
    auto pushSession =
        std::make_unique<session::Session>(session::devicePortMaker(record), options, events.view());
    pushSession->push(session::choosingProcedure(
        device, std::move(push), std::make_shared<upnp::SinkStore>(),
        [](const std::string& note) { std::fprintf(stderr, "mivuno-cli push: %s\n", note.c_str()); },
        [&chosen, &bridge](const session::ChosenPush& heard) {
            chosen.probeFailure = heard.probeFailure;
            chosen.serveFailed = heard.serveFailed;
            bridge = heard.bridge.get();
        }));
    std::string played;  // the served address the device took with Play, printed once
    const auto onPlay = [&](const session::PushReport& report) {
        if (!report.served || report.address == played) return;
        played = report.address;
        std::printf("%s\n", report.address.c_str());
        std::fflush(stdout);
    };
    session::SessionEvent event = events.next();
    for (; event.kind != session::SessionEvent::Kind::outcome; event = events.next()) {
        if (event.kind == session::SessionEvent::Kind::confirming) onPlay(event.report);
        if (event.kind == session::SessionEvent::Kind::askingToAllow) std::fputs(kAllowText, stderr);
    }
    chosen.report = event.report;
    if (chosen.probeFailure.failed()) {
        std::fprintf(stderr, "mivuno-cli push: %s: %s\n", args.target,
                     media::failureText(chosen.probeFailure).c_str());
        return chosen.probeFailure.kind == media::FailureKind::noAnswer ? kExitNoAnswer : kExitFailed;
    }
    if (chosen.serveFailed) {
        std::fprintf(stderr, "mivuno-cli push: the media server could not start on an address facing %s\n",
                     deviceIp.c_str());
        return kExitFailed;
    }
    if (chosen.report.outcome == session::PushOutcome::pushed) onPlay(chosen.report);
    int status = reportOutcome(chosen.report, args, hostPort);
    const bool serves = (isFile || bridge) && !played.empty() && status != kExitFailed;
    if (serves && bridge) {
        std::fprintf(stderr, "mivuno-cli push: serving the bridge until SIGINT or SIGTERM\n");
        if (session::serveBridgeUntil(
                *bridge, [] { platform::waitForTerminationSignal(); },
                [] { std::fprintf(stderr, "mivuno-cli push: %s\n", kSilentSourceText); }))
            status = kExitNoAnswer;
    } else if (serves) {
        std::fprintf(stderr, "mivuno-cli push: serving %s until SIGINT or SIGTERM\n", args.target);
        platform::waitForTerminationSignal();
    }
    pushSession.reset();  // the session ends, and the bridge's stream with it
    offer->withdraw();
    server::waitForIdle(offer->mediaServer(), 3000);
    return status;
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
    } else if (args.port != 0) {
        return usage("--port goes with a local file");
    }
    if (!isFile && std::strlen(args.target) > kMaxAddress)
        return usage("the address is longer than 2547 bytes");

    auto record = std::make_shared<discovery::CastDevice>();
    std::string hostPort;
    if (const int resolved =
            resolveDevice("push", args.device, DeviceNeeds{.fling = true}, *record, hostPort);
        resolved != kExitDone)
        return resolved;
    return pushChosen(record, hostPort, args, isFile);
}

}  // namespace mivuno::cli
