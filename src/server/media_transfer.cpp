#include "server/media_transfer.h"

#include <sys/sendfile.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace mivuno::server::detail {
namespace {

enum class ChunkEnd { sent, fileEnded, sendFailed, unsupported };

// One chunk by sendfile (looping over partial sends). unsupported when this file cannot be sent that way.
ChunkEnd sendfileChunk(int socketFd, int fileFd, off_t& offset, std::size_t size, bool first) {
    while (size > 0) {
        ssize_t n = ::sendfile(socketFd, fileFd, &offset, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && first && (errno == EINVAL || errno == ENOSYS)) return ChunkEnd::unsupported;
        if (n < 0) return ChunkEnd::sendFailed;
        if (n == 0) return ChunkEnd::fileEnded;
        size -= static_cast<std::size_t>(n);
        first = false;
    }
    return ChunkEnd::sent;
}

bool sendAllOn(int socketFd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = ::send(socketFd, data, size, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// Fills up to size bytes from offset; fewer only at the end of the file. -1 when the read fails.
ssize_t readChunk(int fileFd, char* into, std::size_t size, off_t offset) {
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = ::pread(fileFd, into + got, size - got, offset + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

TransferEnd readAndSend(Connection& connection, int fileFd, off_t offset, std::int64_t remaining,
                        TransferBuffer& buffer) {
    if (!buffer.allocate()) return TransferEnd::noBuffer;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        // One transfer at a time reads into and sends from the buffer. A transfer that holds it while its
        // peer has stopped reading is shut down when a newer connection stops it, so the wait here stays
        // short.
        std::lock_guard<std::mutex> guard(buffer.lock());
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, buffer.size()));
        ssize_t got = readChunk(fileFd, buffer.bytes(), want, offset);
        if (got <= 0) return TransferEnd::fileEnded;
        // The stop test comes after the read: the bytes just read are not sent.
        if (connection.stopRequested()) return TransferEnd::stopped;
        if (!sendAllOn(connection.fd(), buffer.bytes(), static_cast<std::size_t>(got)))
            return TransferEnd::sendFailed;
        offset += got;
        remaining -= got;
        if (static_cast<std::size_t>(got) < want) return TransferEnd::fileEnded;
    }
    return TransferEnd::done;
}

}  // namespace

TransferEnd sendFileRange(Connection& connection, int fileFd, std::int64_t first, std::int64_t count,
                          const MediaServerOptions& options, TransferBuffer& buffer) {
    off_t offset = static_cast<off_t>(first);
    std::int64_t remaining = count;
    if (options.transfer == TransferMode::readSend)
        return readAndSend(connection, fileFd, offset, remaining, buffer);
    const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkSize, 1));
    bool firstChunk = true;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        std::size_t size = static_cast<std::size_t>(std::min(remaining, chunk));
        switch (sendfileChunk(connection.fd(), fileFd, offset, size, firstChunk)) {
            case ChunkEnd::sent:
                break;
            case ChunkEnd::unsupported:
                return readAndSend(connection, fileFd, offset, remaining, buffer);
            case ChunkEnd::fileEnded:
                return TransferEnd::fileEnded;
            case ChunkEnd::sendFailed:
                return TransferEnd::sendFailed;
        }
        remaining -= static_cast<std::int64_t>(size);
        firstChunk = false;
    }
    return TransferEnd::done;
}

}  // namespace mivuno::server::detail
