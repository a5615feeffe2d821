#include "platform/user_folders.h"

#include "platform/environment.h"

#include <pwd.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace mivuno::platform {
namespace {

bool isAbsolute(const std::optional<std::string>& path) {
    return path && !path->empty() && path->front() == '/';
}

// The path without trailing slashes; "/" alone becomes empty, so that appending "/name" gives "/name".
std::string withoutTrailingSlashes(std::string path) {
    while (!path.empty() && path.back() == '/') path.pop_back();
    return path;
}

std::optional<std::string> variable(const char* name) {
    return environmentValue(name);
}

// The home folder of the effective user in the password database; nullopt when it has no entry.
std::optional<std::string> passwordDatabaseHome() {
    // An entry longer than the buffer is asked again with a larger one, up to 1 MiB.
    for (std::size_t size = 1024; size <= (1u << 20); size *= 2) {
        std::vector<char> buffer(size);
        passwd entry{};
        passwd* found = nullptr;
        const int error = ::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found);
        if (error == ERANGE) continue;
        if (error != 0 || !found || !found->pw_dir) return std::nullopt;
        return std::string(found->pw_dir);
    }
    return std::nullopt;
}

}  // namespace

std::string userFolderIn(UserFolder folder, const UserEnvironment& env) {
    if (isAbsolute(env.xdg)) {
        const std::string xdg = withoutTrailingSlashes(*env.xdg);
        return xdg.empty() ? "/" : xdg;
    }
    std::optional<std::string> home = env.home;
    if (!isAbsolute(home) && env.passwordHome) home = env.passwordHome();
    if (!isAbsolute(home)) return {};
    return withoutTrailingSlashes(*home) + (folder == UserFolder::data ? "/.local/share" : "/.config");
}

std::string userFolder(UserFolder folder) {
    UserEnvironment env;
    env.xdg = variable(folder == UserFolder::data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME");
    env.home = variable("HOME");
    env.passwordHome = passwordDatabaseHome;
    return userFolderIn(folder, env);
}

}  // namespace mivuno::platform
