// mivuno-cli: the same core as the window, driven from a terminal.
#include "cli/verbs.h"

#include <cstdio>
#include <cstring>

namespace mivuno::cli {
namespace {

// One row for each verb. The name is compared whole and by case, the usage text starts with the
// verb itself because the printers add only the program's name, and run returns the process's exit
// status.
struct Verb {
    const char* name;
    const char* usage;
    int (*run)(int, char**);
};

// Dispatch, --help and the usage errors all read this table, so a verb added here is reachable and
// documented at once. Its order is the order in which the usage lines are printed.
const Verb kVerbs[] = {
    {"push",
     "push DEVICE ADDRESS|FILE [--wait S | --no-wait] [--subtitles SUBFILE] [--port N] [--via "
     "auto|direct|relay] "
     "[--user-agent UA] [--referer R]   DEVICE: "
     "upnp://IP:PORT/CONTROLPATH "
     "| fling://IP:PORT | http://IP:PORT/DESCRIPTION",
     runPush},
    {"status", "status DEVICE", runStatus},
    {"pause", "pause DEVICE", runPause},
    {"resume", "resume DEVICE", runResume},
    {"stop", "stop DEVICE", runStop},
    {"seek", "seek DEVICE H:MM:SS", runSeek},
    {"volume", "volume DEVICE [0-100]", runVolume},
    {"mute", "mute DEVICE on|off", runMute},
    {"serve", "serve PATH", runServe},
    {"addresses", "addresses [--device IP]", runAddresses},
    {"list",
     "list show [FILE] | list convert IN... -o OUT [--dedupe] | list check IN... [--parallel N] [--per-host "
     "N] "
     "[--timeout S] [--user-agent UA] [--insecure] [--cacert FILE] [--no-throughput] [-o OUT [--in-place] "
     "[--sort]]",
     runList},
    {"search", "search [--seconds N] [--host IP] [--long]", runSearch},
    {"probe", "probe URL|FILE [--user-agent UA] [--referer R]", runProbe},
    {"caps", "caps DEVICE", runCaps},
    {"remote", "remote [--port N] [--list FILE] [--media DIR] [--listen ADDR]...", runRemote},
};

}  // namespace

// A null verb prints the usage of every verb. A name that matches no row leaves only the "usage:"
// heading, so a caller with an unknown name passes null. The status is returned so that a verb can
// end with "return usageError(...)".
int usageError(const char* verb) {
    std::fprintf(stderr, "usage:\n");
    for (const Verb& v : kVerbs)
        if (!verb || std::strcmp(verb, v.name) == 0) std::fprintf(stderr, "  mivuno-cli %s\n", v.usage);
    return kExitUsage;
}

// Prints the reason first, then that verb's usage line. Unlike in the one-argument form, verb must
// not be null here, as it is formatted with %s.
int usageError(const char* verb, const std::string& why) {
    std::fprintf(stderr, "mivuno-cli %s: %s\n", verb, why.c_str());
    return usageError(verb);
}

}  // namespace mivuno::cli

int main(int argc, char** argv) {
    using namespace mivuno::cli;
    // Has to come first, since everything below reads argv[1].
    if (argc < 2) return usageError(nullptr);
    if (std::strcmp(argv[1], "--version") == 0) {
        std::printf("mivuno-cli %s\n", MIVUNO_VERSION);  // the project's version, from CMake
        return kExitDone;
    }
    // Tested before the table is searched, so a row named "help" would never be reached.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0 ||
        std::strcmp(argv[1], "help") == 0) {
        std::printf(
            "mivuno-cli: find TVs and media players on the local network and make them play a video.\n\n");
        std::printf("usage:\n");
        // Help that was asked for goes to stdout with the status for done; the same lines after a
        // mistake go to stderr through usageError.
        for (const Verb& v : kVerbs) std::printf("  mivuno-cli %s\n", v.usage);
        std::printf(
            "\npush: an ADDRESS has a scheme (SCHEME://...); anything else is a FILE, served on the local "
            "address\n"
            "facing the device until SIGINT or SIGTERM. After the device took Play, push waits (15 s, or "
            "--wait S)\n"
            "until the device is seen playing; --no-wait returns once Play was taken. A FILE is served with "
            "its\n"
            "subtitle: the .srt or .vtt of the same base name beside it, or --subtitles SUBFILE; --port N "
            "serves it\n"
            "on port N (one a firewall can let through) instead of one the system picks.\n"
            "\nstatus, pause, resume, stop, seek, volume, mute: DEVICE is a upnp:// line as search prints "
            "it, "
            "a\n"
            "description address (http://IP:PORT/PATH, the third column of search --long) or a bare IP "
            "(found "
            "by a\n"
            "unicast search). volume and mute need the RenderingControl service: read from the description "
            "(for "
            "a\n"
            "upnp:// line, its host is searched by unicast). status prints TAB-separated lines: state, "
            "position,\n"
            "duration, volume, mute, uri\n"
            "(- when unknown). A device's refusal is \"error: CODE DESCRIPTION\" on stderr.\n"
            "\nexit status (every verb):\n"
            "  0  done (push: the device is seen playing, or took Play with --no-wait)\n"
            "  1  refused or failed (a fault, an HTTP error, a closed connection, an I/O error)\n"
            "  2  usage error or bad input\n"
            "  3  no answer in time (push: playback not confirmed in time)\n");
        return kExitDone;
    }
    // The verb gets its own name as argv[0] and its arguments from argv[1] on. For "mivuno-cli
    // seek DEVICE 0:01:00", argc is 4 here and runSeek sees 3: "seek", DEVICE and "0:01:00".
    for (const Verb& v : kVerbs)
        if (std::strcmp(argv[1], v.name) == 0) return v.run(argc - 1, argv + 1);
    std::fprintf(stderr, "mivuno-cli: unknown verb \"%s\"\n", argv[1]);
    return usageError(nullptr);
}
