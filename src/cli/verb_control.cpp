// mivuno-cli status|pause|resume|stop DEVICE, seek DEVICE H:MM:SS, volume DEVICE [0-100], mute DEVICE on|off:
// one control call after another to a UPnP renderer (3 s each, on one connection while it allows), the
// renderer's faults reported as "error: CODE DESCRIPTION" (exit 1), no answer as exit 3. A Cast receiver
// (cast://IP:PORT) gets the same verbs over its control connection (cast_receiver.cpp).
#include "cast/media_time.h"
#include "cast/renderer_control.h"
#include "cli/arguments.h"
#include "cli/cast_receiver.h"
#include "cli/console.h"
#include "cli/device_arg.h"
#include "cli/verbs.h"
#include "platform/net.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace mivuno::cli {
namespace {

using cast::CallResult;
using cast::CallStatus;

int exitStatusOf(CallStatus status) {
    switch (status) {
        case CallStatus::done:
            return kExitDone;
        case CallStatus::noAnswer:
            return kExitNoAnswer;
        case CallStatus::fault:
        case CallStatus::failed:
            break;
    }
    return kExitFailed;
}

// The exit status of a call, after its error on stderr when it is not done.
template <typename T>
int report(const char* verb, const std::string& hostPort, const char* action, const CallResult<T>& result) {
    switch (result.status) {
        case CallStatus::done:
            break;
        case CallStatus::fault:
            std::fprintf(stderr, "error: %s\n", cast::faultText(result.fault).c_str());
            break;
        case CallStatus::failed:
            std::fprintf(stderr, "error: %s: %s\n", action, result.detail.c_str());
            break;
        case CallStatus::noAnswer:
            std::fprintf(stderr, "mivuno-cli %s: no answer from %s to %s (%s)\n", verb, hostPort.c_str(),
                         action, result.detail.c_str());
            break;
    }
    return exitStatusOf(result.status);
}

// The device of a control verb: argv[1]; the usage error when the count of arguments is not `count`.
struct Device {
    discovery::CastDevice record;
    std::string hostPort;
};

int resolve(const char* verb, int argc, char** argv, int count, bool renderingControl, Device& device) {
    if (argc != count) return usageError(verb, "wrong number of arguments");
    return resolveDevice(verb, argv[1], DeviceNeeds{.renderingControl = renderingControl}, device.record,
                         device.hostPort);
}

std::string timeOrDash(const std::optional<std::chrono::milliseconds>& time) {
    return time ? cast::formatMediaTime(*time) : std::string("-");
}

// The value of a call that is not needed for the answer: shown as "-" when unknown, its error noted on
// stderr without changing the exit status.
template <typename T>
bool known(const char* action, const CallResult<T>& result) {
    if (result.ok()) return true;
    std::fprintf(stderr, "mivuno-cli status: %s: %s\n", action, cast::callErrorText(result).c_str());
    return false;
}

bool isCastReceiver(const Device& device) {
    return device.record.snapshot().kind == discovery::kCastReceiver;
}

// pause, resume, stop: one action without arguments.
template <typename Action>
int runSimple(const char* verb, const char* action, int argc, char** argv, CastAction castAction,
              Action act) {
    Device device;
    if (const int resolved = resolve(verb, argc, argv, 2, false, device); resolved != kExitDone)
        return resolved;
    if (isCastReceiver(device)) return controlCastReceiver(verb, device.record.snapshot(), castAction);
    cast::RendererControl control(device.record.snapshot());
    return report(verb, device.hostPort, action, act(control));
}

}  // namespace

int runStatus(int argc, char** argv) {
    Device device;
    if (const int resolved = resolve("status", argc, argv, 2, false, device); resolved != kExitDone)
        return resolved;
    if (isCastReceiver(device))
        return controlCastReceiver("status", device.record.snapshot(), CastAction::status);
    cast::RendererControl control(device.record.snapshot());
    const CallResult<cast::TransportInfo> transport = control.transportInfo();
    if (const int status = report("status", device.hostPort, "GetTransportInfo", transport);
        status != kExitDone)
        return status;
    const CallResult<cast::PositionInfo> position = control.positionInfo();
    const CallResult<cast::MediaInfo> media = control.mediaInfo();
    printStatusLine("state", transport.value.state);
    const bool positionKnown = known("GetPositionInfo", position);
    printStatusLine("position", positionKnown ? timeOrDash(position.value.position) : "-");
    std::optional<std::chrono::milliseconds> duration =
        positionKnown ? position.value.duration : std::nullopt;
    const bool mediaKnown = known("GetMediaInfo", media);
    if (!duration && mediaKnown) duration = media.value.duration;
    printStatusLine("duration", timeOrDash(duration));
    if (control.hasRenderingControl()) {
        const CallResult<int> volume = control.volume();
        printStatusLine("volume", known("GetVolume", volume) ? std::to_string(volume.value) : "-");
        const CallResult<bool> mute = control.mute();
        printStatusLine("mute", known("GetMute", mute) ? (mute.value ? "on" : "off") : "-");
    } else {
        printStatusLine("volume", "-");
        printStatusLine("mute", "-");
    }
    printStatusLine("uri", mediaKnown ? media.value.currentUri : "-");
    std::fflush(stdout);
    return kExitDone;
}

int runPause(int argc, char** argv) {
    return runSimple("pause", "Pause", argc, argv, CastAction::pause,
                     [](cast::RendererControl& c) { return c.pause(); });
}

int runResume(int argc, char** argv) {
    return runSimple("resume", "Play", argc, argv, CastAction::resume,
                     [](cast::RendererControl& c) { return c.play(); });
}

int runStop(int argc, char** argv) {
    return runSimple("stop", "Stop", argc, argv, CastAction::stop,
                     [](cast::RendererControl& c) { return c.stop(); });
}

int runSeek(int argc, char** argv) {
    Device device;
    if (argc == 3 && !cast::parseMediaTime(argv[2])) {
        std::fprintf(stderr, "mivuno-cli seek: \"%s\" is not a time H:MM:SS\n", argv[2]);
        return usageError("seek");
    }
    if (const int resolved = resolve("seek", argc, argv, 3, false, device); resolved != kExitDone)
        return resolved;
    if (isCastReceiver(device))
        return controlCastReceiver("seek", device.record.snapshot(), CastAction::seek,
                                   static_cast<double>(cast::parseMediaTime(argv[2])->count()) / 1000.0);
    cast::RendererControl control(device.record.snapshot());
    return report("seek", device.hostPort, "Seek", control.seek(*cast::parseMediaTime(argv[2])));
}

int runVolume(int argc, char** argv) {
    Device device;
    std::optional<int> desired;
    if (argc == 3) {
        const std::optional<long> value = wholeNumberIn(argv[2], 0, cast::kVolumeMax);
        if (!value) {
            std::fprintf(stderr, "mivuno-cli volume: the volume is a number from 0 to 100, not \"%s\"\n",
                         argv[2]);
            return usageError("volume");
        }
        desired = static_cast<int>(*value);
    }
    if (const int resolved = resolve("volume", argc, argv, desired ? 3 : 2, true, device);
        resolved != kExitDone)
        return resolved;
    if (isCastReceiver(device))
        return controlCastReceiver("volume", device.record.snapshot(), CastAction::volume,
                                   desired ? *desired : -1);
    cast::RendererControl control(device.record.snapshot());
    if (desired) return report("volume", device.hostPort, "SetVolume", control.setVolume(*desired));
    const CallResult<int> volume = control.volume();
    if (const int status = report("volume", device.hostPort, "GetVolume", volume); status != kExitDone)
        return status;
    std::printf("%d\n", volume.value);
    return kExitDone;
}

int runMute(int argc, char** argv) {
    Device device;
    const std::string_view value = argc == 3 ? std::string_view(argv[2]) : std::string_view();
    if (argc == 3 && value != "on" && value != "off") {
        std::fprintf(stderr, "mivuno-cli mute: say on or off, not \"%s\"\n", argv[2]);
        return usageError("mute");
    }
    if (const int resolved = resolve("mute", argc, argv, 3, true, device); resolved != kExitDone)
        return resolved;
    if (isCastReceiver(device))
        return controlCastReceiver("mute", device.record.snapshot(), CastAction::mute, value == "on" ? 1 : 0);
    cast::RendererControl control(device.record.snapshot());
    return report("mute", device.hostPort, "SetMute", control.setMute(value == "on"));
}

}  // namespace mivuno::cli
