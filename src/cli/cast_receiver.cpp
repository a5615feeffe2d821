/*
 * Carries out one verb on a Cast receiver over one client: connect, join the media receiver when
 * the verb needs it, send the request, report, close. Each step runs only while the CastCall
 * before it is ok, so the first failure is the one that reaches report. That function writes the
 * error line and turns the call's status into the exit status. Status output is read from the
 * client's playback state, which is why it comes after the connect and join steps.
 */
#include "cli/cast_receiver.h"

#include "cast/castv2_client.h"
#include "cast/media_time.h"
#include "cli/console.h"
#include "cli/verbs.h"

#include <cmath>
#include <cstdio>

namespace mivuno::cli {
namespace {

using cast::CastCall;
using cast::CastReceiverClient;
using cast::CastStatus;

// Refused and failed share one exit status; only the text on stderr tells them apart. They leave
// the switch by break so that the function has a single fallback return for them.
int exitStatusOf(CastStatus status) {
    switch (status) {
        case CastStatus::done:
            return kExitDone;
        case CastStatus::noAnswer:
            return kExitNoAnswer;
        case CastStatus::refused:
        case CastStatus::failed:
            break;
    }
    return kExitFailed;
}

// The exit status of a call, after its line on stderr when it is not done.
int report(const char* verb, const std::string& hostPort, const CastCall& call) {
    // A done call prints nothing here; results on stdout are the caller's work. Refused and failed
    // show the call's detail alone, while noAnswer also names the verb and the device.
    switch (call.status) {
        case CastStatus::done:
            break;
        case CastStatus::refused:
            std::fprintf(stderr, "error: the receiver refused: %s\n", call.detail.c_str());
            break;
        case CastStatus::failed:
            std::fprintf(stderr, "error: %s\n", call.detail.c_str());
            break;
        case CastStatus::noAnswer:
            std::fprintf(stderr, "mivuno-cli %s: no answer from %s (%s)\n", verb, hostPort.c_str(),
                         call.detail.c_str());
            break;
    }
    return exitStatusOf(call.status);
}

// A missing, non-finite or negative time becomes "-". The test has to precede the cast, since
// converting NaN or an infinity to an integer is undefined. Fractions of a millisecond are cut,
// not rounded: 12.3456 s gives 12345 ms.
std::string secondsText(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds < 0) return "-";
    return cast::formatMediaTime(std::chrono::milliseconds(static_cast<long long>(*seconds * 1000)));
}

// Without media the state is IDLE and position, duration and uri are "-", yet volume and mute are
// still printed because they are held outside the media part. A level of 0.256 prints as 26.
void printStatus(const cast::CastPlayback& p) {
    const bool media = p.media.has_value();
    printStatusLine("state", media ? cast::castStateText(*p.media) : std::string("IDLE"));
    printStatusLine("position", media ? secondsText(p.media->currentTime) : "-");
    printStatusLine("duration", media ? secondsText(p.media->duration) : "-");
    printStatusLine("volume", p.volumeLevel ? std::to_string(std::lround(*p.volumeLevel * 100)) : "-");
    printStatusLine("mute", p.muted ? (*p.muted ? "on" : "off") : "-");
    printStatusLine("uri", media ? p.media->contentId : "-");
    std::fflush(stdout);
}

}  // namespace

int pushToCastReceiver(const discovery::CastDeviceFields& device, const CastPushArgs& args) {
    cast::CastClientOptions options;
    options.confirmMs = static_cast<int>(args.limit.count());
    const std::string hostPort(discovery::fieldText(device.hostPort));
    CastReceiverClient client(std::string(discovery::fieldText(device.ip)), device.tcpPort(), options);
    CastCall call = client.connect();
    if (call.ok()) call = client.joinMediaReceiver(true);
    // Only the live flag is wanted from this call, and its return value is dropped: the type sent
    // with the load is args.contentType.
    bool live = false;
    cast::castContentTypeOf(args.address, live);
    if (call.ok()) call = client.load({args.address, args.contentType, live, args.title}, args.wait);
    const int status = report("push", hostPort, call);
    // The playing line needs all three: a done call, a push that waited, and a playback state
    // holding media. With wait off, success prints nothing.
    if (status == kExitDone && args.wait && client.playback().media) {
        const cast::CastMediaStatus& m = *client.playback().media;
        std::fprintf(stderr, "mivuno-cli push: playing (%s, %s / %s)\n", cast::castStateText(m).c_str(),
                     secondsText(m.currentTime).c_str(), secondsText(m.duration).c_str());
    }
    client.close();
    return status;
}

int controlCastReceiver(const char* verb, const discovery::CastDeviceFields& device, CastAction action,
                        double value) {
    const std::string hostPort(discovery::fieldText(device.hostPort));
    CastReceiverClient client(std::string(discovery::fieldText(device.ip)), device.tcpPort());
    CastCall call = client.connect();
    // Volume and mute work on the connected receiver itself, so they skip the join and need no
    // media receiver running.
    const bool needsMedia = action != CastAction::volume && action != CastAction::mute;
    if (call.ok() && needsMedia) {
        call = client.joinMediaReceiver(false);
        // No media receiver running: status says so; the media verbs have nothing to act on.
        if (action == CastAction::status && call.status == CastStatus::failed) call = {CastStatus::done, {}};
    }
    if (call.ok()) {
        switch (action) {
            case CastAction::status:
                printStatus(client.playback());
                break;
            case CastAction::pause:
                call = client.pause();
                break;
            case CastAction::resume:
                call = client.play();
                break;
            case CastAction::stop:
                call = client.stopMedia();
                break;
            case CastAction::seek:
                call = client.seek(value);
                break;
            case CastAction::volume:
                // A negative value asks for the current level, so nothing is sent. A level of 0.35
                // prints as 35, and setting 35 sends 0.35.
                if (value < 0) {
                    if (!client.playback().volumeLevel) {
                        call = {CastStatus::failed, "the receiver did not say its volume"};
                        // Leaves the switch, not just the if, so the failure set above goes on to
                        // report and the client is still closed.
                        break;
                    }
                    std::printf("%ld\n", std::lround(*client.playback().volumeLevel * 100));
                    std::fflush(stdout);
                } else {
                    call = client.setVolume(value / 100);
                }
                break;
            case CastAction::mute:
                call = client.setMuted(value != 0);
                break;
        }
    }
    const int status = report(verb, hostPort, call);
    client.close();
    return status;
}

}  // namespace mivuno::cli
