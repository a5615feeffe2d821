/*
 * Lets the kernel's sendfile advance a local offset until the range is out, the file ends or a
 * call fails, then writes that offset back on every exit, so the caller knows where sending
 * stopped.
 */
#include "platform/file_send.h"

#include <sys/sendfile.h>
#include <cerrno>

namespace mivuno::platform {

FileSendStatus sendFileChunk(Socket& socket, const FileHandle& file, std::int64_t& offset, std::size_t size) {
    bool nothingSent = true;
    off_t at = static_cast<off_t>(offset);
    FileSendStatus status = FileSendStatus::sent;
    while (size > 0) {
        const ssize_t n = ::sendfile(socket.fd(), file.fd(), &at, size);
        if (n < 0 && errno == EINTR) continue;
        // Tested only before the first byte, so a caller can send the same range another way
        // without repeating anything.
        if (n < 0 && nothingSent && (errno == EINVAL || errno == ENOSYS)) {
            status = FileSendStatus::unsupported;
            break;
        }
        if (n < 0) {
            status = FileSendStatus::sendFailed;
            break;
        }
        if (n == 0) {
            status = FileSendStatus::fileEnded;
            break;
        }
        size -= static_cast<std::size_t>(n);
        nothingSent = false;
    }
    offset = static_cast<std::int64_t>(at);
    return status;
}

}  // namespace mivuno::platform
