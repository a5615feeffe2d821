// Moving bytes of an open file to a connected socket without copying them through this process (sendfile).
#pragma once

#include "platform/file_handle.h"
#include "platform/net.h"

#include <cstddef>
#include <cstdint>

namespace mivuno::platform {

enum class FileSendStatus {
    sent,         // all size bytes went out
    fileEnded,    // the file ended before size bytes
    sendFailed,   // the peer went away or the send failed
    unsupported,  // this file or socket cannot be sent from this way; nothing of this call went out
};

// Sends size bytes of file from offset on socket, looping over partial sends (one system call for the whole
// size when the socket takes it); offset moves past what was sent. Blocks as long as the socket does. The
// process ignores SIGPIPE (IgnoreSigpipe), so a peer that has gone is a sendFailed, not a signal.
FileSendStatus sendFileChunk(Socket& socket, const FileHandle& file, std::int64_t& offset, std::size_t size);

}  // namespace mivuno::platform
