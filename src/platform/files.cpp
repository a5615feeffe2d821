#include "platform/files.h"

#include "platform/file_handle.h"
#include "platform/path_text.h"
#include "platform/text.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <random>

namespace mivuno::platform {

namespace {

// Closes a descriptor once; keeps errno of the step that failed.
class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports what close reported (a late write error on some file systems).
    bool closeChecked() {
        int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

  private:
    int fd_;
};

FileError errorAt(FileStep step, const std::string& path, int code = errno) {
    return FileError{step, code, path};
}

// Linux refuses to follow more links than this in one path (ELOOP); the same bound here.
constexpr int kMaxLinkHops = 40;

// The path that a chain of symbolic links at path ends at; path itself when it is no link or does not exist.
std::optional<std::string> followLinks(std::string path, FileError& error) {
    for (int hop = 0; hop <= kMaxLinkHops; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            if (errno == ENOENT) return path;  // a new file (a dangling link creates its target)
            error = errorAt(FileStep::link, path);
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode)) return path;
        char buf[PATH_MAX];
        ssize_t n = ::readlink(path.c_str(), buf, sizeof buf);
        if (n < 0 || static_cast<std::size_t>(n) >= sizeof buf) {
            error = errorAt(FileStep::link, path, n < 0 ? errno : ENAMETOOLONG);
            return std::nullopt;
        }
        std::string target(buf, static_cast<std::size_t>(n));
        path = target.front() == '/' ? target : std::string(pathFolder(path)) + "/" + target;
    }
    error = errorAt(FileStep::link, path, ELOOP);
    return std::nullopt;
}

// Six letters for a temporary file's name. O_EXCL makes a clash harmless: the next name is tried.
std::string randomTag() {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 rng(std::random_device{}() ^ static_cast<unsigned>(::getpid()));
    unsigned value = static_cast<unsigned>(rng()) ^ (counter.fetch_add(1) * 2654435761u);
    static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::string tag;
    for (int i = 0; i < 6; ++i, value /= 36) tag += kLetters[value % 36];
    return tag;
}

// How many names a replace tries before it gives up on making its temporary file.
constexpr int kTempNameAttempts = 100;
// The part of the target's name kept in the temporary file's name, so that ".NAME.tmp-XXXXXX" stays within
// the file system's 255-byte limit for one name.
constexpr std::size_t kTempNameKeep = 200;

bool writeAll(int fd, std::string_view data) {
    std::size_t put = 0;
    while (put < data.size()) {
        ssize_t n = ::write(fd, data.data() + put, data.size() - put);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;  // a regular file that takes nothing: report it rather than loop
            return false;
        }
        put += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string FileError::reason() const {
    if (code == 0) return {};
    char buf[256];
    return ::strerror_r(code, buf, sizeof buf);  // the GNU form: returns the text
}

std::string FileError::message() const {
    const char* what = "";
    switch (step) {
        case FileStep::open:
            what = "cannot open ";
            break;
        case FileStep::notRegular:
            what = "not a regular file: ";
            break;
        case FileStep::size:
            what = "cannot get the size of ";
            break;
        case FileStep::tooLarge:
            what = "file too large: ";
            break;
        case FileStep::read:
            what = "cannot read ";
            break;
        case FileStep::link:
            what = "cannot follow the link ";
            break;
        case FileStep::create:
            what = "cannot create a file in the folder of ";
            break;
        case FileStep::write:
            what = "cannot write ";
            break;
        case FileStep::sync:
            what = "cannot flush ";
            break;
        case FileStep::close:
            what = "cannot finish writing ";
            break;
        case FileStep::rename:
            what = "cannot replace ";
            break;
        case FileStep::folder:
            what = "cannot make the folder ";
            break;
    }
    std::string text = what + path;
    if (code != 0) text += ": " + reason();
    return text;
}

std::string executableDir() {
    char buf[PATH_MAX + 1] = {};
    ssize_t n = ::readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) return ".";
    return std::string(pathFolder(std::string_view(buf, static_cast<std::size_t>(n))));
}

std::string nativePath(std::string_view ansiPath) {
    return ansiToUtf8(ansiPath);
}

FileRead readRegularFile(const std::string& path, std::size_t maxBytes) {
    FileRead out;
    auto fail = [&](FileStep step, int code) {
        out.bytes = std::string();
        out.error = errorAt(step, path, code);
        return std::move(out);
    };
    OpenedFile opened = openRegularFile(path);
    if (opened.error == FileOpenError::notRegular) return fail(FileStep::notRegular, 0);
    if (!opened.ok()) return fail(FileStep::open, opened.systemError);
    const FileHandle& file = opened.file;
    if (file.size() < 0) return fail(FileStep::size, EINVAL);
    if (static_cast<unsigned long long>(file.size()) > maxBytes) return fail(FileStep::tooLarge, 0);
    // Room for the reported size and one byte more, so that the read which finds the end needs no growth.
    std::size_t room = static_cast<std::size_t>(file.size()) + 1;
    if (room < 4096) room = 4096;
    std::size_t got = 0;
    out.bytes.resize(room);
    for (;;) {
        if (got == out.bytes.size()) {
            if (got > maxBytes) return fail(FileStep::tooLarge, 0);
            out.bytes.resize(got <= maxBytes / 2 ? got * 2 : maxBytes + 1);
        }
        errno = 0;
        std::optional<std::size_t> n =
            file.readAt(static_cast<std::int64_t>(got), out.bytes.data() + got, out.bytes.size() - got);
        if (!n) return fail(FileStep::read, errno != 0 ? errno : EIO);
        got += *n;
        if (got < out.bytes.size()) break;  // readAt stops short only at the end of the file
    }
    if (got > maxBytes) return fail(FileStep::tooLarge, 0);
    out.bytes.resize(got);
    return out;
}

std::optional<FileError> readRegularFilePieces(const std::string& path, std::size_t maxBytes,
                                               std::size_t pieceBytes,
                                               const std::function<bool(std::string_view)>& take) {
    OpenedFile opened = openRegularFile(path);
    if (opened.error == FileOpenError::notRegular) return errorAt(FileStep::notRegular, path, 0);
    if (!opened.ok()) return errorAt(FileStep::open, path, opened.systemError);
    const FileHandle& file = opened.file;
    if (file.size() < 0) return errorAt(FileStep::size, path, EINVAL);
    if (static_cast<unsigned long long>(file.size()) > maxBytes) return errorAt(FileStep::tooLarge, path, 0);
    std::string piece(std::max<std::size_t>(pieceBytes, 1), '\0');
    for (std::size_t got = 0;;) {
        errno = 0;
        std::optional<std::size_t> n =
            file.readAt(static_cast<std::int64_t>(got), piece.data(), piece.size());
        if (!n) return errorAt(FileStep::read, path, errno != 0 ? errno : EIO);
        got += *n;
        if (got > maxBytes) return errorAt(FileStep::tooLarge, path, 0);
        if (*n > 0 && !take(std::string_view(piece.data(), *n))) return std::nullopt;
        if (*n < piece.size()) return std::nullopt;  // readAt stops short only at the end of the file
    }
}

std::optional<FileError> replaceFileAtomically(const std::string& path, std::string_view data) {
    bool given = false;
    return replaceFileAtomically(path, [&](std::string_view& piece) {
        if (given) return false;
        given = true;
        piece = data;
        return true;
    });
}

std::optional<FileError> replaceFileAtomically(const std::string& path,
                                               const std::function<bool(std::string_view&)>& nextPiece) {
    FileError error;
    std::optional<std::string> target = followLinks(path, error);
    if (!target) return error;

    struct stat old {};
    bool exists = ::stat(target->c_str(), &old) == 0;
    if (!exists && errno != ENOENT) return errorAt(FileStep::open, *target);
    // Never rename over a folder, a device or a pipe: only a regular file is replaced.
    if (exists && !S_ISREG(old.st_mode)) return errorAt(FileStep::notRegular, *target, 0);

    const std::string folder(pathFolder(*target));
    const std::string stem =
        folder + "/." + std::string(pathName(*target).substr(0, kTempNameKeep)) + ".tmp-";
    std::string temp;
    int fdValue = -1;
    for (int attempt = 0; attempt < kTempNameAttempts && fdValue < 0; ++attempt) {
        temp = stem + randomTag();
        fdValue = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, exists ? 0600 : 0666);
        if (fdValue < 0 && errno != EEXIST) break;
    }
    if (fdValue < 0) return errorAt(FileStep::create, *target);
    Descriptor fd(fdValue);

    auto failAndRemove = [&](FileStep step) {
        FileError e = errorAt(step, *target);
        ::unlink(temp.c_str());
        return e;
    };
    if (exists) {
        // Keep who owns the file and its rights. Changing the owner needs privileges; without them the
        // replaced file belongs to the writer, as with any editor that saves this way.
        if (old.st_uid != ::geteuid() || old.st_gid != ::getegid())
            (void)::fchown(fd.get(), old.st_uid, old.st_gid);
        if (::fchmod(fd.get(), old.st_mode & 07777) != 0) return failAndRemove(FileStep::create);
    }
    for (std::string_view piece; nextPiece(piece);)
        if (!writeAll(fd.get(), piece)) return failAndRemove(FileStep::write);
    if (::fsync(fd.get()) != 0) return failAndRemove(FileStep::sync);
    if (!fd.closeChecked()) return failAndRemove(FileStep::close);
    if (::rename(temp.c_str(), target->c_str()) != 0) return failAndRemove(FileStep::rename);
    // The new name itself is made durable with the folder. The file is in place by now, so a failure here is
    // not a failed replace.
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0) (void)::fsync(dir.get());
    return std::nullopt;
}

std::optional<FileError> makeFolders(const std::string& path) {
    if (path.empty()) return errorAt(FileStep::folder, path, ENOENT);
    std::size_t from = path.front() == '/' ? 1 : 0;
    for (;;) {
        std::size_t slash = path.find('/', from);
        std::string part = path.substr(0, slash);
        if (!part.empty() && part != "/" && ::mkdir(part.c_str(), 0700) != 0) {
            int code = errno;
            struct stat st {};
            if (code != EEXIST || ::stat(part.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return errorAt(FileStep::folder, part, code == EEXIST ? ENOTDIR : code);
        }
        if (slash == std::string::npos) return std::nullopt;
        from = slash + 1;
    }
}

std::optional<FileError> removeFile(const std::string& path) {
    if (::unlink(path.c_str()) == 0 || errno == ENOENT) return std::nullopt;
    return errorAt(FileStep::rename, path, errno);
}

std::optional<std::string> readWholeFile(const std::string& path, std::size_t maxBytes) {
    FileRead file = readRegularFile(path, maxBytes);
    if (file.error) return std::nullopt;
    return std::move(file.bytes);
}

bool writeWholeFile(const std::string& path, std::string_view data) {
    return !replaceFileAtomically(path, data).has_value();
}

}  // namespace mivuno::platform
