/*
 * Wraps the POSIX directory and stat calls, so a failure reaches the caller as an empty optional
 * or false, never as a partial list of names.
 */
#include "platform/folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstring>

namespace mivuno::platform {

std::optional<std::vector<std::string>> folderEntryNames(const std::string& path) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::nullopt;
    std::vector<std::string> names;
    bool failed = false;
    for (;;) {
        // readdir returns null both at the end of the folder and on an error; errno alone tells
        // them apart, so it is cleared before each call.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            failed = errno != 0;
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    if (failed) return std::nullopt;
    return names;
}

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace mivuno::platform
