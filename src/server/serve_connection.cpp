// The handler of one accepted connection: reads the request head, answers it with the served file (or an
// error answer) and ends the connection.
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_address.h"
#include "server/media_server_state.h"
#include "server/media_transfer.h"

#include "platform/files.h"
#include "platform/thread.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>

namespace mivuno::server::detail {
namespace {

// After an answer to a request that was not read to its end, unread bytes are drained this long (and this
// much) before the close, so that the close does not reset the connection and destroy the answer in flight.
constexpr int kDrainMs = 2000;
constexpr std::size_t kDrainBytes = 1 << 20;

struct ReceivedRequest {
    RequestHead head;
    std::size_t size = 0;  // bytes received into the buffer
    bool answer = false;   // false: close without an answer (nothing usable arrived in time)
};

// Waits until fd is readable or timeoutMs has passed; false on a time-out or an error.
bool waitReadable(int fd, int timeoutMs) {
    pollfd p{fd, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    return rc > 0;
}

// Receives until the head has ended, the buffer is full, or the request turns out bad; the whole wait is
// bounded by timeoutMs.
ReceivedRequest receiveRequest(Connection& connection, char* buffer, int timeoutMs) {
    ReceivedRequest got;
    const std::uint32_t start = platform::tickCount();
    for (;;) {
        got.head = readRequestHead(std::string_view(buffer, got.size));
        if (got.head.status != ParseStatus::incomplete) {
            got.answer = true;
            return got;
        }
        int left = timeoutMs - static_cast<int>(platform::tickCount() - start);
        if (left <= 0 || !waitReadable(connection.fd(), left)) return got;
        ssize_t n = ::recv(connection.fd(), buffer + got.size, kRequestCapacity - got.size, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return got;
        got.size += static_cast<std::size_t>(n);
    }
}

bool sendText(Connection& connection, std::string_view text) {
    std::size_t sent = 0;
    while (sent < text.size()) {
        ssize_t n = ::send(connection.fd(), text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

// Ends the connection. When request bytes were left unread, the sending side is shut down first and what the
// peer still sends is read and dropped (bounded), since closing with unread bytes resets the connection.
void endConnection(Connection& connection, bool unreadLeft) {
    if (unreadLeft) {
        connection.finishSending();
        char sink[4096];
        std::size_t drained = 0;
        const std::uint32_t start = platform::tickCount();
        while (drained < kDrainBytes) {
            int left = kDrainMs - static_cast<int>(platform::tickCount() - start);
            if (left <= 0 || !waitReadable(connection.fd(), left)) break;
            ssize_t n = ::recv(connection.fd(), sink, sizeof sink, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            drained += static_cast<std::size_t>(n);
        }
    }
    connection.close();
}

class FileHandle {
  public:
    explicit FileHandle(int fd) : fd_(fd) {}
    ~FileHandle() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int fd() const { return fd_; }

  private:
    int fd_;
};

// Opens the served file for reading: only a regular file (a FIFO would block, a folder cannot be read).
int openServedFile(const std::string& path, std::int64_t& size) {
    if (path.empty()) return -1;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    size = static_cast<std::int64_t>(st.st_size);
    return fd;
}

}  // namespace

int serveConnection(std::shared_ptr<ServerShared> shared, std::shared_ptr<TransferBuffer> buffer,
                    std::shared_ptr<Connection> connection) {
    ThreadMark mark(*shared);
    Connection& conn = *connection;
    char request[kRequestCapacity];
    ReceivedRequest got = receiveRequest(conn, request, shared->options.requestTimeoutMs);
    const RequestHead& head = got.head;
    const bool unreadLeft = !head.ended || head.used < got.size;
    if (!got.answer) {
        endConnection(conn, false);
        return -1;
    }
    if (head.status == ParseStatus::bad) {
        sendText(conn, kAnswerBadRequest);
        endConnection(conn, unreadLeft);
        return -1;
    }

    // Take the file to serve whole, under the lock: the window may name another one at any time.
    std::string ansiPath, nativePath;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        ansiPath = shared->ansiPath;
        nativePath = shared->nativePath;
    }
    if (nativePath.empty()) nativePath = platform::nativePath(ansiPath);
    const std::string_view fileName =
        mediaFileName(ansiPath.empty() ? std::string_view(nativePath) : ansiPath);

    std::int64_t size = 0;
    FileHandle file(openServedFile(nativePath, size));
    if (file.fd() < 0) {
        sendText(conn, kAnswerNotFound);
        endConnection(conn, unreadLeft);
        return -1;
    }

    std::optional<RangeRequest> range;
    if (head.rangeAt) range = readRangeHeader(std::string_view(request, head.used).substr(*head.rangeAt));
    const ResolvedRange resolved = resolveRange(range, size);
    if (!sendText(conn, answerHeader(resolved, fileName)) || resolved.answer == RangeAnswer::notSatisfiable ||
        head.head || resolved.count() == 0) {
        endConnection(conn, unreadLeft);
        return -1;
    }

    int result = -1;
    if (conn.beginBody()) {
        TransferEnd end =
            sendFileRange(conn, file.fd(), resolved.first, resolved.count(), shared->options, *buffer);
        if (end == TransferEnd::done) result = 0;
    }
    endConnection(conn, unreadLeft);
    return result;
}

}  // namespace mivuno::server::detail
