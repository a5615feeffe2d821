#include "addrlist/list_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace mivuno::addrlist {

namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

ListFileBytes readListFile(const std::string& path) {
    ListFileBytes out;
    // O_NONBLOCK: opening a pipe must not wait for a writer; it is refused below in any case.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (fd.get() < 0 || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        out.status = ListFileStatus::cannotOpen;
        return out;
    }
    if (st.st_size < 0) {
        out.status = ListFileStatus::cannotGetSize;
        return out;
    }
    if (static_cast<unsigned long long>(st.st_size) > kMaxListFileBytes) {
        out.status = ListFileStatus::cannotRead;
        return out;
    }
    out.bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < out.bytes.size()) {
        ssize_t n = ::read(fd.get(), out.bytes.data() + got, out.bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            out.status = ListFileStatus::cannotRead;
            out.bytes.clear();
            return out;
        }
        if (n == 0) break;  // the file shrank while it was read: what was there is the text
        got += static_cast<std::size_t>(n);
    }
    out.bytes.resize(got);
    return out;
}

std::string listFileMessage(ListFileStatus status) {
    switch (status) {
        case ListFileStatus::cannotGetSize:
            return "Cannot get file size";
        case ListFileStatus::cannotRead:
            return "Cannot read file";
        case ListFileStatus::ok:
        case ListFileStatus::cannotOpen:
            break;
    }
    return {};
}

}  // namespace mivuno::addrlist
