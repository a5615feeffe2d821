// Reading a list file whole, with the three ways it can fail kept apart (each has its own message).
#pragma once

#include <string>

namespace mivuno::addrlist {

enum class ListFileStatus { ok, cannotOpen, cannotGetSize, cannotRead };

struct ListFileBytes {
    ListFileStatus status = ListFileStatus::ok;
    std::string bytes;
};

// Files above this size are refused as unreadable rather than held in memory several times over.
inline constexpr std::size_t kMaxListFileBytes = std::size_t{512} << 20;

// Reads the file at a native path. Anything that is not a regular file (a folder, a pipe, a device) cannot be
// opened as a list file; the read never waits for a writer.
ListFileBytes readListFile(const std::string& path);

// The message the user sees when a size or a read fails ("Cannot get file size", "Cannot read file"), ANSI.
std::string listFileMessage(ListFileStatus status);

// The caption of every message of the address list's file operations.
inline constexpr const char* kListErrorCaption = "Error";

}  // namespace mivuno::addrlist
