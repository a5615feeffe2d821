// Looking into a folder: the names it holds and whether a path names a regular file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace mivuno::platform {

// The names of the entries of the folder at path (native UTF-8), without "." and "..", in the order the
// system gives them; nullopt when it cannot be opened or read.
std::optional<std::vector<std::string>> folderEntryNames(const std::string& path);

// True when path names a regular file (following a symbolic link), without opening it.
bool isRegularFile(const std::string& path);

}  // namespace mivuno::platform
