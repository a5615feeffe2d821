// The verbs of mivuno-cli. Each verb lives in its own file; main.cpp holds the one table that lists them.
// A verb returns the process exit status, from the one table below.
#pragma once

#include "discovery/cast_device.h"

#include <string>

namespace mivuno::media {
struct SourceRequest;
}

namespace mivuno::cli {

// The exit statuses of every verb.
inline constexpr int kExitDone = 0;      // done (and, for push, confirmed by the device)
inline constexpr int kExitFailed = 1;    // refused or failed: a fault, an HTTP error, an I/O error
inline constexpr int kExitUsage = 2;     // usage error or bad input
inline constexpr int kExitNoAnswer = 3;  // no answer in time

// argv[0] is the verb's own name; argv[1..argc-1] its arguments.
int runPush(int argc, char** argv);       // verb_push.cpp
int runServe(int argc, char** argv);      // verb_serve.cpp
int runAddresses(int argc, char** argv);  // verb_serve.cpp
int runList(int argc, char** argv);       // verb_list.cpp
int runListCheck(int argc, char** argv);  // verb_check.cpp: "list check ..."
int runSearch(int argc, char** argv);     // verb_search.cpp
int runStatus(int argc, char** argv);     // verb_control.cpp: status DEVICE
int runPause(int argc, char** argv);      // verb_control.cpp: pause DEVICE
int runResume(int argc, char** argv);     // verb_control.cpp: resume DEVICE
int runStop(int argc, char** argv);       // verb_control.cpp: stop DEVICE
int runSeek(int argc, char** argv);       // verb_control.cpp: seek DEVICE H:MM:SS
int runVolume(int argc, char** argv);     // verb_control.cpp: volume DEVICE [0-100]
int runMute(int argc, char** argv);       // verb_control.cpp: mute DEVICE on|off
int runProbe(int argc, char** argv);      // verb_probe.cpp: probe URL|FILE [--user-agent UA] [--referer R]
int runCaps(int argc, char** argv);       // verb_caps.cpp: caps DEVICE
int runRemote(int argc, char** argv);  // verb_remote.cpp: remote [--port N] [--list FILE] [--media DIR] ...

// The device of push (and the control verbs) http://IP:PORT/DESCRIPTION-PATH: fetches its description into
// record (verb_search.cpp, beside the other discovery verbs). 0 when it names an AVTransport control address,
// else the exit status after a message on stderr.
int describeRenderer(const char* verb, const char* descriptionUrl, discovery::CastDevice& record);

// Reads the options of a source (--user-agent UA, --referer R) from argv[first..argc-1] into request
// (verb_probe.cpp); kExitDone, or the usage error for an unknown option, a missing value or a value with a
// control character.
int readSourceOptions(const char* verb, int argc, char** argv, int first, media::SourceRequest& request);

// Prints the usage of one verb (or of all with nullptr) to stderr; returns 2 for a usage error.
int usageError(const char* verb);
// The same after the line "mivuno-cli VERB: WHY".
int usageError(const char* verb, const std::string& why);

}  // namespace mivuno::cli
