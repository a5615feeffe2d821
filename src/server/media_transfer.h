// Sending a stretch of the served file on a connection, chunk by chunk, with the stop request looked at once
// per chunk: by sendfile, or by a read into the listener's buffer and one send.
#pragma once

#include "platform/file_handle.h"
#include "server/media_server.h"
#include "server/media_server_state.h"

#include <cstdint>
#include <functional>

namespace mivuno::server::detail {

enum class TransferEnd {
    done,        // every byte was sent
    stopped,     // a newer GET of the same file asked this transfer to stop
    fileEnded,   // the file could not be read or ended early
    sendFailed,  // the peer went away or the send failed
    noBuffer,    // the buffer for read and send could not be allocated
};

// Sends count bytes of file from offset first on the connection, whose body has begun.
TransferEnd sendFileRange(Connection& connection, const platform::FileHandle& file, std::int64_t first,
                          std::int64_t count, const MediaServerOptions& options, TransferBuffer& buffer,
                          const std::function<void(std::size_t)>& sent = {});

}  // namespace mivuno::server::detail
