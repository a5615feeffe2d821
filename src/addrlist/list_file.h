// Reading a list file whole, with the three ways it can fail kept apart (each has its own message).
#pragma once

#include "platform/files.h"

#include <cstddef>
#include <optional>
#include <string>

namespace mivuno::addrlist {

enum class ListFileStatus { ok, cannotOpen, cannotGetSize, cannotRead };

struct ListFileBytes {
    ListFileStatus status = ListFileStatus::ok;
    std::string bytes;
    std::string reason;  // the system's text for a failed size or read (ANSI); "" when it gave none
    std::optional<platform::FileError> error;  // what failed, on which path, when status is not ok
};

// Files above this size are refused as unreadable rather than held in memory several times over.
inline constexpr std::size_t kMaxListFileBytes = std::size_t{512} << 20;

// Reads the file at a native path up to its end. Anything that is not a regular file (a folder, a pipe, a
// device) cannot be opened as a list file; the read never waits for a writer. A read that fails part way
// (an I/O error, a file under /proc that cannot be read) is cannotRead: never a shorter text.
ListFileBytes readListFile(const std::string& path);

// The status of a failed read of a list file.
ListFileStatus listFileStatusOf(const platform::FileError& error);

// The message the user sees when a size or a read fails ("Cannot get file size", "Cannot read file"), ANSI;
// "" for ok and cannotOpen.
std::string listFileMessage(ListFileStatus status);
// The same with the system's reason after a colon when there is one.
std::string listFileMessage(const ListFileBytes& file);

// The caption of every message of the address list's file operations.
inline constexpr const char* kListErrorCaption = "Error";

}  // namespace mivuno::addrlist
