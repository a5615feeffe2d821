#include "server/media_transfer.h"

#include "platform/file_send.h"
#include "platform/net.h"

#include <algorithm>

namespace mivuno::server::detail {
namespace {

TransferEnd readAndSend(Connection& connection, const platform::FileHandle& file, std::int64_t offset,
                        std::int64_t remaining, TransferBuffer& buffer) {
    if (!buffer.allocate()) return TransferEnd::noBuffer;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        // One transfer at a time reads into and sends from the buffer. A transfer that holds it while its
        // peer has stopped reading is shut down when a newer GET of the same file stops it, so the wait here
        // stays short.
        std::lock_guard<std::mutex> guard(buffer.lock());
        std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, buffer.size()));
        const std::optional<std::size_t> got = file.readAt(offset, buffer.bytes(), want);
        if (!got || *got == 0) return TransferEnd::fileEnded;
        // The stop test comes after the read: the bytes just read are not sent.
        if (connection.stopRequested()) return TransferEnd::stopped;
        if (!platform::sendAll(connection.socket(), buffer.bytes(), *got).ok())
            return TransferEnd::sendFailed;
        offset += static_cast<std::int64_t>(*got);
        remaining -= static_cast<std::int64_t>(*got);
        if (*got < want) return TransferEnd::fileEnded;
    }
    return TransferEnd::done;
}

}  // namespace

TransferEnd sendFileRange(Connection& connection, const platform::FileHandle& file, std::int64_t first,
                          std::int64_t count, const MediaServerOptions& options, TransferBuffer& buffer) {
    std::int64_t offset = first;
    std::int64_t remaining = count;
    if (options.transfer == TransferMode::readSend)
        return readAndSend(connection, file, offset, remaining, buffer);
    const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkSize, 1));
    bool firstChunk = true;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        std::size_t size = static_cast<std::size_t>(std::min(remaining, chunk));
        switch (platform::sendFileChunk(connection.socket(), file, offset, size)) {
            case platform::FileSendStatus::sent:
                break;
            case platform::FileSendStatus::unsupported:
                // Only a file that cannot be sent this way at all falls back to read and send; a refusal in
                // the middle of the body is a failed send.
                if (!firstChunk) return TransferEnd::sendFailed;
                return readAndSend(connection, file, offset, remaining, buffer);
            case platform::FileSendStatus::fileEnded:
                return TransferEnd::fileEnded;
            case platform::FileSendStatus::sendFailed:
                return TransferEnd::sendFailed;
        }
        remaining -= static_cast<std::int64_t>(size);
        firstChunk = false;
    }
    return TransferEnd::done;
}

}  // namespace mivuno::server::detail
