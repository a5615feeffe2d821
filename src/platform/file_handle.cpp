/*
 * Opens a regular file for reading and owns its descriptor. openRegularFile records size,
 * modification time and identity (device and inode) once, from the opened descriptor; current asks
 * the system again, so a caller can notice a change. readAt uses pread, which leaves the shared
 * file position alone. An fd_ of -1 means nothing is open.
 */
#include "platform/file_handle.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <system_error>
#include <utility>

namespace mivuno::platform {

FileHandle::FileHandle(FileHandle&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      size_(other.size_),
      modified_(other.modified_),
      identity_(other.identity_) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
    if (this != &other) {
        // Releases the descriptor held so far; the self-assignment test keeps this from closing
        // the very one being moved.
        close();
        fd_ = std::exchange(other.fd_, -1);
        size_ = other.size_;
        modified_ = other.modified_;
        identity_ = other.identity_;
    }
    return *this;
}

void FileHandle::close() {
    // fd_ becomes -1 before the system call, so a second close does nothing.
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

namespace {

std::chrono::system_clock::time_point modifiedOf(const struct stat& st) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace

FileHandle::State FileHandle::current() const {
    struct stat st {};
    // With no open file or a failed fstat, the values recorded at opening are returned.
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) return {size_, modified_};
    return {static_cast<std::int64_t>(st.st_size), modifiedOf(st)};
}

std::optional<std::size_t> FileHandle::readAt(std::int64_t offset, char* into, std::size_t size) const {
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n =
            ::pread(fd_, into + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        // End of file: reading 20 bytes at offset 90 of a 100-byte file returns 10. A short count
        // is thus no error, while nullopt also discards bytes already read.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return got;
}

std::string OpenedFile::message() const {
    switch (error) {
        case FileOpenError::none:
            return {};
        case FileOpenError::cannotOpen:
            return std::generic_category().message(systemError);
        case FileOpenError::notRegular:
            return "not a regular file";
    }
    return {};
}

OpenedFile openRegularFile(const std::string& path) {
    OpenedFile opened;
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; the type check below then
    // refuses it.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        opened.error = FileOpenError::cannotOpen;
        opened.systemError = errno;
        return opened;
    }
    struct stat st {};
    // Checks the descriptor, not the path, so the file tested is the one opened.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        opened.error = FileOpenError::notRegular;
        return opened;
    }
    // Reads of a regular file never wait for a writer; the flag only served the open.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FileHandle& file = opened.file;
    file.fd_ = fd;
    file.size_ = static_cast<std::int64_t>(st.st_size);
    file.modified_ = modifiedOf(st);
    file.identity_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
    return opened;
}

}  // namespace mivuno::platform
