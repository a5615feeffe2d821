// An open regular file for reading: opened without blocking on what is no regular file, described once at the
// open (size, modification time, identity), read at an offset, closed when the handle goes.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace mivuno::platform {

// Which file a handle has open: two handles on the same file (also through different names) have equal
// identities, handles on different files do not.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct OpenedFile;
OpenedFile openRegularFile(const std::string& path);

class FileHandle {
  public:
    FileHandle() = default;
    ~FileHandle() { close(); }
    FileHandle(FileHandle&& other) noexcept;
    FileHandle& operator=(FileHandle&& other) noexcept;
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;

    bool valid() const { return fd_ >= 0; }
    // The size, modification time and identity as they were at the open.
    std::int64_t size() const { return size_; }
    std::chrono::system_clock::time_point modified() const { return modified_; }
    FileIdentity identity() const { return identity_; }

    // The size and modification time the file has now (another program may have written to it since the
    // open); those of the open when the system cannot say.
    struct State {
        std::int64_t size = 0;
        std::chrono::system_clock::time_point modified{};
    };
    State current() const;

    // Reads up to size bytes from offset, fewer only at the end of the file; the count read, or nullopt when
    // the read fails.
    std::optional<std::size_t> readAt(std::int64_t offset, char* into, std::size_t size) const;

    void close();

    // The descriptor, for the transfer primitives of this layer.
    int fd() const { return fd_; }

  private:
    friend OpenedFile openRegularFile(const std::string& path);
    int fd_ = -1;
    std::int64_t size_ = 0;
    std::chrono::system_clock::time_point modified_{};
    FileIdentity identity_{};
};

enum class FileOpenError {
    none,
    cannotOpen,  // the system refused the open (missing, no permission, ...): see systemError
    notRegular,  // a folder, FIFO, device or socket
};

struct OpenedFile {
    FileHandle file;
    FileOpenError error = FileOpenError::none;
    int systemError = 0;  // the system's error number when error is cannotOpen
    bool ok() const { return error == FileOpenError::none; }
    // Why the open failed, as a short text ("No such file or directory", "not a regular file"); empty when it
    // did not fail.
    std::string message() const;
};

// Opens path for reading when it names a regular file. Anything else is refused without blocking: a FIFO with
// no writer, which a plain open would wait on, is opened non-blocking, looked at and closed.
OpenedFile openRegularFile(const std::string& path);

}  // namespace mivuno::platform
