// The handler of one accepted connection: reads the request head, answers it with the served file (or an
// error answer) and ends the connection.
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_address.h"
#include "server/media_server_state.h"
#include "server/media_transfer.h"

#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/net.h"
#include "platform/socket_io.h"
#include "platform/thread.h"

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

// Waits until the socket is readable (or the peer has gone) or timeoutMs has passed; false on a time-out or
// an error.
bool readableWithin(platform::Socket& socket, int timeoutMs) {
    return platform::waitReadable(socket, timeoutMs) == platform::WaitStatus::ready;
}

// One receive into what is left of the buffer; the count, or 0 when the peer has closed, the receive failed
// or the buffer is full.
std::size_t receiveInto(platform::Socket& socket, char* into, std::size_t capacity) {
    if (capacity == 0) return 0;
    const platform::IoResult got = platform::receiveSome(socket, into, capacity);
    return got.ok() ? got.bytes : 0;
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
        if (left <= 0 || !readableWithin(connection.socket(), left)) return got;
        const std::size_t n =
            receiveInto(connection.socket(), buffer + got.size, kRequestCapacity - got.size);
        if (n == 0) return got;
        got.size += n;
    }
}

bool sendText(Connection& connection, std::string_view text) {
    return platform::sendAll(connection.socket(), text).ok();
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
            if (left <= 0 || !readableWithin(connection.socket(), left)) break;
            const std::size_t n = receiveInto(connection.socket(), sink, sizeof sink);
            if (n == 0) break;
            drained += n;
        }
    }
    connection.close();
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

    // Only a regular file is served: a FIFO would block, a folder cannot be read.
    const platform::OpenedFile opened = platform::openRegularFile(nativePath);
    if (!opened.ok()) {
        sendText(conn, kAnswerNotFound);
        endConnection(conn, unreadLeft);
        return -1;
    }

    std::optional<RangeRequest> range;
    if (head.rangeAt) range = readRangeHeader(std::string_view(request, head.used).substr(*head.rangeAt));
    const platform::FileHandle& file = opened.file;
    const ResolvedRange resolved = resolveRange(range, file.size());
    if (!sendText(conn, answerHeader(resolved, fileName)) || resolved.answer == RangeAnswer::notSatisfiable ||
        head.head || resolved.count() == 0) {
        endConnection(conn, unreadLeft);
        return -1;
    }

    int result = -1;
    if (conn.beginBody()) {
        TransferEnd end =
            sendFileRange(conn, file, resolved.first, resolved.count(), shared->options, *buffer);
        if (end == TransferEnd::done) result = 0;
    }
    endConnection(conn, unreadLeft);
    return result;
}

}  // namespace mivuno::server::detail
