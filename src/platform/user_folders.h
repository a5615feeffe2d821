// The user's own folders as the XDG base directory rules name them: the data folder (the list file) and the
// configuration folder (the devices file), from the environment, else from the password database.
#pragma once

#include <optional>
#include <string>

namespace mivuno::platform {

enum class UserFolder {
    data,    // $XDG_DATA_HOME, else HOME/.local/share
    config,  // $XDG_CONFIG_HOME, else HOME/.config
};

// What the folders are found from: the XDG variable of the folder asked for, HOME, and the home folder the
// password database gives for the user this process runs as (read only when needed).
struct UserEnvironment {
    std::optional<std::string> xdg;   // XDG_DATA_HOME or XDG_CONFIG_HOME
    std::optional<std::string> home;  // HOME
    std::optional<std::string> (*passwordHome)() = nullptr;
};

// The folder from env: the XDG variable when it is an absolute path (one that is not is ignored, as the XDG
// rules say), else under HOME when that is absolute, else under the password database's home folder when
// that is. Without its trailing slashes. Empty when none is known.
std::string userFolderIn(UserFolder folder, const UserEnvironment& env);

// The folder from this process's environment and the password database.
std::string userFolder(UserFolder folder);

}  // namespace mivuno::platform
