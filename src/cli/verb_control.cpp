// mivuno-cli status|pause|resume|stop DEVICE, seek DEVICE H:MM:SS, volume DEVICE [0-100], mute DEVICE on|off:
// one control call after another to a UPnP renderer through its playback session, the window's, which makes
// only the calls asked for (3 s each, on one connection while it allows), the renderer's faults reported as
// "error: CODE DESCRIPTION" with a plain reason for the codes users meet (exit 1), no answer as exit 3.
#include "cast/device_habits.h"
#include "cast/media_time.h"
#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/device_arg.h"
#include "cli/session_events.h"
#include "cli/verbs.h"
#include "platform/net.h"
#include "session/device_ports.h"
#include "session/session.h"

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace mivuno::cli {
namespace {

using cast::CallOutcome;
using cast::CallResult;

int exitStatusOf(CallOutcome outcome) {
    switch (outcome) {
        case CallOutcome::done:
            return kExitDone;
        case CallOutcome::noAnswer:
            return kExitNoAnswer;
        case CallOutcome::refused:
        case CallOutcome::failed:
            break;
    }
    return kExitFailed;
}

// The exit status of a call, after its error on stderr when it is not done.
int report(const char* verb, const std::string& hostPort, const std::string& action,
           const CallResult& result) {
    switch (result.outcome) {
        case CallOutcome::done:
            break;
        case CallOutcome::refused:
            std::fprintf(stderr, "error: %s\n", cast::explained(result).c_str());
            break;
        case CallOutcome::failed:
            std::fprintf(stderr, "error: %s: %s\n", action.c_str(), result.text.c_str());
            break;
        case CallOutcome::noAnswer:
            std::fprintf(stderr, "mivuno-cli %s: no answer from %s to %s (%s)\n", verb, hostPort.c_str(),
                         action.c_str(), result.text.c_str());
            break;
    }
    return exitStatusOf(result.outcome);
}

// The device of a control verb (argv[1]), controlled through a playback session that makes only the calls
// it is given, one command at a time, while this thread waits for each command's event.
struct Device {
    std::shared_ptr<discovery::CastDevice> record = std::make_shared<discovery::CastDevice>();
    std::string hostPort;
    SessionEvents events;
    std::unique_ptr<session::Session> session;

    // The event that answers the command.
    session::SessionEvent run(const session::Command& command) {
        session->command(command);
        for (;;) {
            session::SessionEvent event = events.next();
            if (event.kind == session::SessionEvent::Kind::command) return event;
        }
    }
};

// The usage error when the count of arguments is not `count`.
int resolve(const char* verb, int argc, char** argv, int count, bool renderingControl, Device& device) {
    if (argc != count) return usageError(verb, "wrong number of arguments");
    const int resolved = resolveDevice(verb, argv[1], DeviceNeeds{.renderingControl = renderingControl},
                                       *device.record, device.hostPort);
    if (resolved != kExitDone) return resolved;
    session::SessionOptions options;
    options.follows = false;
    device.session = std::make_unique<session::Session>(session::devicePortMaker(device.record), options,
                                                        device.events.view());
    if (!device.session->attach()) {
        std::fprintf(stderr, "mivuno-cli %s: this kind of device takes no control calls\n", verb);
        return kExitFailed;
    }
    return kExitDone;
}

std::string timeOrDash(const std::optional<std::chrono::milliseconds>& time) {
    return time ? cast::formatMediaTime(*time) : std::string("-");
}

// One line "KEY<TAB>VALUE"; a value from the device has any control character (a line break, a TAB) made a
// blank, so it can never make a line of its own, and an empty value is "-".
void printLine(const char* key, const std::string& value) {
    std::printf("%s\t%s\n", key, printableLine(value).c_str());
}

// pause, resume, stop: one action without arguments.
int runSimple(const char* verb, const char* action, int argc, char** argv, session::Command::Kind kind) {
    Device device;
    if (const int resolved = resolve(verb, argc, argv, 2, false, device); resolved != kExitDone)
        return resolved;
    return report(verb, device.hostPort, action, device.run({kind}).call);
}

}  // namespace

// The same poll as the window's strip: the state and position, the media's duration where the track has
// none, the track's URI (else the media's), the volume and mute.
int runStatus(int argc, char** argv) {
    Device device;
    if (const int resolved = resolve("status", argc, argv, 2, false, device); resolved != kExitDone)
        return resolved;
    const session::DeviceStatus status = device.run({session::Command::Kind::status}).status;
    if (const int reported = report("status", device.hostPort, status.action, status.result);
        reported != kExitDone)
        return reported;
    // A side call that did not answer leaves its value "-", noted on stderr without changing the exit status.
    for (const session::DeviceStatus::SideCall& side : status.sideCalls)
        std::fprintf(stderr, "mivuno-cli status: %s: %s\n", side.action.c_str(), side.result.text.c_str());
    printLine("state", std::string(cast::transportStateText(status.state)));
    printLine("position", timeOrDash(status.position));
    printLine("duration", timeOrDash(status.duration));
    printLine("volume", status.volume ? std::to_string(*status.volume) : "-");
    printLine("mute", status.mute ? (*status.mute ? "on" : "off") : "-");
    printLine("uri", status.uri);
    std::fflush(stdout);
    return kExitDone;
}

int runPause(int argc, char** argv) {
    return runSimple("pause", "Pause", argc, argv, session::Command::Kind::pause);
}

int runResume(int argc, char** argv) {
    return runSimple("resume", "Play", argc, argv, session::Command::Kind::play);
}

int runStop(int argc, char** argv) {
    return runSimple("stop", "Stop", argc, argv, session::Command::Kind::stop);
}

int runSeek(int argc, char** argv) {
    Device device;
    if (argc == 3 && !cast::parseMediaTime(argv[2])) {
        std::fprintf(stderr, "mivuno-cli seek: \"%s\" is not a time H:MM:SS\n", argv[2]);
        return usageError("seek");
    }
    if (const int resolved = resolve("seek", argc, argv, 3, false, device); resolved != kExitDone)
        return resolved;
    const session::Command seek{session::Command::Kind::seek, *cast::parseMediaTime(argv[2])};
    CallResult result = device.run(seek).call;
    // A renderer named by a upnp:// line that refuses the unit: the units it allows come from its
    // description, which a unicast search at its host finds; then the seek goes once more.
    if (result.outcome == CallOutcome::refused && cast::seeksInOtherUnit(result.code) &&
        describeByUnicastSearch(*device.record))
        result = device.run(seek).call;
    return report("seek", device.hostPort, "Seek", result);
}

int runVolume(int argc, char** argv) {
    Device device;
    std::optional<int> desired;
    if (argc == 3) {
        const std::optional<long> value = wholeNumberIn(argv[2], 0, upnp::kVolumeMax);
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
    if (desired)
        return report("volume", device.hostPort, "SetVolume",
                      device.run({session::Command::Kind::volume, {}, *desired}).call);
    const session::SessionEvent volume = device.run({session::Command::Kind::readVolume});
    if (const int status = report("volume", device.hostPort, "GetVolume", volume.call); status != kExitDone)
        return status;
    std::printf("%d\n", volume.status.volume.value_or(0));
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
    return report("mute", device.hostPort, "SetMute",
                  device.run({session::Command::Kind::mute, {}, value == "on" ? 1 : 0}).call);
}

}  // namespace mivuno::cli
