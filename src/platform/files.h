// Files: the executable's folder, the user's data folder, whole-file reads, and the atomic replace of a file.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::platform {

// The folder that holds the running executable (native UTF-8 path, no trailing "/"); "." when unknown.
std::string executableDir();

// The native (UTF-8) path for a path held as ANSI code page text.
std::string nativePath(std::string_view ansiPath);

// The step of a file operation that failed.
enum class FileStep {
    open,        // the file cannot be opened (missing, no right to it)
    notRegular,  // it is a folder, a pipe, a device: no file to read whole
    size,        // its size cannot be learned
    tooLarge,    // it holds more than the caller allows
    read,        // a read failed
    link,        // a symbolic link on the way to the target cannot be read, or the chain is too long
    create,      // the temporary file beside the target cannot be made (missing folder, no right to it)
    write,       // a write failed (a full disk)
    sync,        // the data cannot be flushed to the disk
    close,       // closing reported a late write failure
    rename,      // the finished file cannot take the target's name
    folder,      // a folder cannot be made
};

// A failed file operation as a value: where it failed, on which path, with the system's error number.
struct FileError {
    FileStep step = FileStep::open;
    int code = 0;      // errno; 0 when the system reported no error (tooLarge, notRegular)
    std::string path;  // native path the step worked on

    // The system's text for code ("No space left on device"), or "" when code is 0.
    std::string reason() const;
    // One English line for a user: "cannot write /a/b.txt: No space left on device".
    std::string message() const;
};

struct FileRead {
    std::string bytes;
    std::optional<FileError> error;  // set on any failure; bytes is empty then
};

// Reads a regular file whole, up to its end (its reported size is only a hint: files under /proc report 0).
// Opening never waits (a pipe or a device is refused as notRegular, before any read). A file that grows past
// maxBytes is tooLarge; any failed read is an error, never a short result.
FileRead readRegularFile(const std::string& path, std::size_t maxBytes);

// The same read in pieces of pieceBytes (the last one shorter), each handed to take in order and valid until
// take returns, so that a large file is never held whole; take returns false to stop the read (nothing is
// wrong then). The errors are readRegularFile's.
std::optional<FileError> readRegularFilePieces(const std::string& path, std::size_t maxBytes,
                                               std::size_t pieceBytes,
                                               const std::function<bool(std::string_view)>& take);

// Replaces the file at path with data, or leaves it exactly as it was:
// the bytes go into a new temporary file in the target's folder (created with O_EXCL), every write is
// checked, the file is flushed with fsync and closed, and only then renamed over the target. When path is a
// symbolic link, the file it finally points to is replaced and the link stays. A new file gets the usual
// rights (0666 less the umask), a replaced one keeps its own. On any failure the temporary file is removed.
std::optional<FileError> replaceFileAtomically(const std::string& path, std::string_view data);

// The same with the data in pieces: nextPiece is called until it returns false, and each piece it gives is
// written in order (so that a large text is never held whole). A piece stays valid until the next call.
std::optional<FileError> replaceFileAtomically(const std::string& path,
                                               const std::function<bool(std::string_view&)>& nextPiece);

// Makes the folder and the folders above it that are missing (rights 0700 for new ones, as for per-user
// data); an existing folder is fine.
std::optional<FileError> makeFolders(const std::string& path);

// Removes the file at path (not a folder); a file that is not there is fine. Step rename on failure.
std::optional<FileError> removeFile(const std::string& path);

// The older forms of the two above: nullopt or false on any failure.
std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes = 1u << 30);
bool writeWholeFile(const std::string& path, std::string_view data);

}  // namespace mivuno::platform
