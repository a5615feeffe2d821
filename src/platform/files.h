// Files: the executable's folder, whole-file reads and writes, ANSI paths.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::platform {

// The folder that holds the running executable (native UTF-8 path, no trailing "/"); "." when unknown.
std::string executableDir();

// The native (UTF-8) path for a path held as ANSI code page text.
std::string nativePath(std::string_view ansiPath);

// Reads the whole file. nullopt when it cannot be opened or read, or is larger than maxBytes.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = 1u << 30);

// Writes data to path through a temporary file in the same folder and a rename, so that a failed write never
// leaves the old file half overwritten. Returns false on any failure (the old file then stays as it was).
bool writeWholeFile(const std::string& path, std::string_view data);

}  // namespace mivuno::platform
