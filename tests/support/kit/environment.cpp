/*
 * Answers questions about the machine from environment variables, the file system and a briefly
 * bound socket, reporting failure through the return value and keeping no state between calls.
 */
#include "environment.h"

#include "platform/listener.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

namespace mivuno::testkit {

bool underCi() {
    const char* ci = std::getenv("CI");
    return ci && (std::string(ci) == "true" || std::string(ci) == "1");
}

bool haveProgram(const std::string& name) {
    // A name with a slash would reach outside the PATH folder it is joined to.
    if (name.empty() || name.find('/') != std::string::npos) return false;
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');)
        if (!dir.empty() && ::access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

std::optional<std::string> readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Reaching the end of the file does not set badbit, so an empty file gives an empty string,
    // not nullopt.
    if (in.bad()) return std::nullopt;
    return bytes;
}

std::uint16_t freeLoopbackPort() {
    platform::ListeningSocket probe = platform::listenTcp("127.0.0.1", 0, 100);
    return probe.ok() ? probe.port : 0;
}

}  // namespace mivuno::testkit
