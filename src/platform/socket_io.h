// Waiting on and moving bytes through a connected socket within a deadline: the pieces that HTTP exchanges
// and the media server build on, so that no peer that stops reading or writing can hold a caller for longer
// than it asked for.
#pragma once

#include "platform/net.h"

#include <string_view>

namespace mivuno::platform {

enum class WaitStatus { ready, timeout, error };

// Waits until the socket has bytes to read, the peer has closed or reset it (a read then returns at once), or
// timeoutMs has passed (timeoutMs < 0 waits without limit). error on an invalid socket or a failed wait.
WaitStatus waitReadable(const Socket& socket, int timeoutMs);

// Sends every byte of data within timeoutMs in all, however slowly the peer takes it. ok when all went out,
// closed when the peer has gone, timeout when the time ran out first, error otherwise; bytes tells how many
// went out.
IoResult sendAllWithin(Socket& socket, std::string_view data, int timeoutMs);

// True while the connection looks usable for another request: the peer has not closed or reset it and has
// sent nothing unasked for. Does not wait.
bool peerStillOpen(const Socket& socket);

// Half-closes the connection for sending (the peer reads the end of the stream); false when the system
// refuses.
bool shutdownSending(const Socket& socket);

}  // namespace mivuno::platform
