#include "server/media_transfer.h"

#include "platform/file_send.h"
#include "platform/net.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <new>

namespace mivuno::server::detail {
namespace {

// While another transfer holds the shared buffer (the video's, whose device may have paused, while the
// subtitle is fetched), a transfer moves its chunks through a small buffer of its own of this size.
constexpr std::size_t kSpareBufferSize = 64 * 1024;

using Sent = std::function<void(std::size_t)>;

// The size of the next piece: the first of a body at most kFirstPiece, every other at most limit.
std::int64_t pieceSize(std::int64_t remaining, std::int64_t limit, bool first) {
    const std::int64_t cap =
        first ? std::min<std::int64_t>(limit, static_cast<std::int64_t>(kFirstPiece)) : limit;
    return std::min(remaining, cap);
}

TransferEnd readAndSend(Connection& connection, const platform::FileHandle& file, std::int64_t offset,
                        std::int64_t remaining, TransferBuffer& buffer, const Sent& sent, bool first) {
    if (!buffer.allocate()) return TransferEnd::noBuffer;
    std::unique_ptr<char[]> spare;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        // One transfer at a time reads into and sends from the shared buffer; it is never waited for, since
        // its holder may be blocked in a send for as long as its peer does not read.
        std::unique_lock<std::mutex> guard(buffer.lock(), std::try_to_lock);
        char* bytes = buffer.bytes();
        std::size_t size = buffer.size();
        if (!guard.owns_lock()) {
            if (!spare) spare.reset(new (std::nothrow) char[kSpareBufferSize]);
            if (!spare) return TransferEnd::noBuffer;
            bytes = spare.get();
            size = std::min(size, kSpareBufferSize);
        }
        const std::size_t want =
            static_cast<std::size_t>(pieceSize(remaining, static_cast<std::int64_t>(size), first));
        first = false;
        const std::optional<std::size_t> got = file.readAt(offset, bytes, want);
        if (!got || *got == 0) return TransferEnd::fileEnded;
        // The stop test comes after the read: the bytes just read are not sent.
        if (connection.stopRequested()) return TransferEnd::stopped;
        if (!platform::sendAll(connection.socket(), bytes, *got).ok()) return TransferEnd::sendFailed;
        if (sent) sent(*got);
        offset += static_cast<std::int64_t>(*got);
        remaining -= static_cast<std::int64_t>(*got);
        if (*got < want) return TransferEnd::fileEnded;
    }
    return TransferEnd::done;
}

}  // namespace

TransferEnd sendFileRange(Connection& connection, const platform::FileHandle& file, std::int64_t first,
                          std::int64_t count, const MediaServerOptions& options, TransferBuffer& buffer,
                          const Sent& sent) {
    std::int64_t offset = first;
    std::int64_t remaining = count;
    if (options.transfer == TransferMode::readSend)
        return readAndSend(connection, file, offset, remaining, buffer, sent, true);
    const auto chunk = static_cast<std::int64_t>(std::max<std::size_t>(options.chunkSize, 1));
    bool firstChunk = true;
    while (remaining > 0) {
        if (connection.stopRequested()) return TransferEnd::stopped;
        const std::size_t size = static_cast<std::size_t>(pieceSize(remaining, chunk, firstChunk));
        switch (platform::sendFileChunk(connection.socket(), file, offset, size)) {
            case platform::FileSendStatus::sent:
                break;
            case platform::FileSendStatus::unsupported:
                // Only a file that cannot be sent this way at all falls back to read and send; a refusal in
                // the middle of the body is a failed send.
                if (!firstChunk) return TransferEnd::sendFailed;
                return readAndSend(connection, file, offset, remaining, buffer, sent, true);
            case platform::FileSendStatus::fileEnded:
                return TransferEnd::fileEnded;
            case platform::FileSendStatus::sendFailed:
                return TransferEnd::sendFailed;
        }
        remaining -= static_cast<std::int64_t>(size);
        firstChunk = false;
        if (sent) sent(size);
    }
    return TransferEnd::done;
}

}  // namespace mivuno::server::detail
