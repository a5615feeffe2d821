// The answer to one request: which of the two files it names, the header that answers it, and the transfer
// thread that sends a GET's body and ends its connection.
#include "server/http_answer.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_address.h"
#include "server/media_server_state.h"
#include "server/media_transfer.h"
#include "server/media_types.h"
#include "server/subtitle_webvtt.h"

#include "platform/deadline.h"
#include "platform/file_handle.h"
#include "platform/net.h"
#include "platform/path_text.h"
#include "platform/socket_io.h"

#include <chrono>

namespace mivuno::server::detail {
namespace {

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
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainMs);
        while (drained < kDrainBytes) {
            const int left = platform::msLeft(deadline);
            if (left <= 0 || platform::waitReadable(connection.socket(), left) != platform::WaitStatus::ready)
                break;
            const platform::IoResult got = platform::receiveSome(connection.socket(), sink, sizeof sink);
            if (!got.ok() || got.bytes == 0) break;
            drained += got.bytes;
        }
    }
    connection.close();
}

// The whole of a subtitle to convert: its size bytes, as its size was just read; nullopt when it is larger
// than kMaxConvertedSubtitle or cannot be read.
std::optional<std::string> readWhole(const platform::FileHandle& file, std::int64_t size) {
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxConvertedSubtitle) return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    const std::optional<std::size_t> got = file.readAt(0, bytes.data(), bytes.size());
    if (!got) return std::nullopt;
    bytes.resize(*got);
    return bytes;
}

std::int64_t nanosecondsSinceEpoch(std::chrono::system_clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

}  // namespace

AnswerPlan planAnswer(ServerShared& shared, const RequestHead& head, std::string_view text,
                      const std::string& localIp, std::uint16_t port) {
    // Take the files to serve whole, under the lock: the window may name others at any time.
    AnswerPlan plan;
    std::string ansiPath, nativePath, subtitlePath;
    std::shared_ptr<const platform::FileHandle> videoFile, subtitleFile;
    bool anyOrigin = false;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        ansiPath = shared.ansiPath;
        plan.generation = shared.videoGeneration;
        nativePath = shared.nativePath;
        subtitlePath = shared.subtitlePath;
        videoFile = shared.videoFile;
        subtitleFile = shared.subtitleFile;
        anyOrigin = shared.anyOrigin;
    }
    const std::string_view subtitleName = platform::pathName(subtitlePath);

    // Only the two named files can be answered: the subtitle for exactly its own path, the video for any
    // other. The request's path is compared, never used to build a path.
    const std::string path = decodedPath(text.substr(head.targetAt, head.targetSize));
    const bool subtitle = !subtitleName.empty() && path.size() == subtitleName.size() + 1 && path[0] == '/' &&
                          std::string_view(path).substr(1) == subtitleName;
    plan.item = subtitle ? ServedItem::subtitle : ServedItem::video;
    const std::string_view fileName =
        subtitle ? subtitleName
                 : platform::pathName(ansiPath.empty() ? std::string_view(nativePath) : ansiPath);

    // The file as it was opened when it was set; none when that open failed.
    std::shared_ptr<const platform::FileHandle> file = subtitle ? subtitleFile : videoFile;
    if (!file) {
        plan.header = notFoundAnswer(head.version);
        return plan;
    }
    // Its size and time now: it may have grown since.
    const platform::FileHandle::State now = file->current();
    const std::string fileTag = entityTag(file->identity().device, file->identity().inode, now.size,
                                          nanosecondsSinceEpoch(now.modified));
    // A web player reads no SubRip: its .srt is answered converted to WebVTT, from memory, under a tag of
    // its own.
    const MediaType fileType = mediaTypeOfFile(fileName);
    const bool toWebVtt = subtitle && anyOrigin && fileType.mime != "text/vtt";
    const std::string tag = toWebVtt ? fileTag.substr(0, fileTag.size() - 1) + "-vtt\"" : fileTag;

    std::optional<RangeRequest> range;
    if (head.rangeAt) range = readRangeHeader(text.substr(*head.rangeAt, head.used - *head.rangeAt));
    // A range of another version of the file must not be spliced onto this one.
    if (range && head.ifRangeAt && !ifRangeMatches(headerValue(text.substr(*head.ifRangeAt)), tag))
        range.reset();
    if (toWebVtt) {
        const std::optional<std::string> srt = readWhole(*file, now.size);
        if (!srt) {
            plan.header = notFoundAnswer(head.version);
            return plan;
        }
        const std::string vtt = webVttOfSubRip(*srt);
        plan.range = resolveRange(range, static_cast<std::int64_t>(vtt.size()));
        plan.header = answerHeader(plan.range, head.version,
                                   MediaDescription{.fileName = fileName,
                                                    .contentType = "text/vtt",
                                                    .transferMode = dlnaTransferMode(fileType.mediaClass),
                                                    .entityTag = tag,
                                                    .captionAddress = {},
                                                    .anyOrigin = true});
        if (!head.head && plan.range.answer != RangeAnswer::notSatisfiable)
            plan.header.append(vtt, static_cast<std::size_t>(plan.range.first),
                               static_cast<std::size_t>(plan.range.count()));
        return plan;
    }
    plan.range = resolveRange(range, now.size);
    if (!subtitle) {
        std::lock_guard<std::mutex> guard(shared.lock);
        if (shared.videoGeneration == plan.generation) shared.videoSize = now.size;
    }

    const MediaType& type = fileType;
    const std::string caption =
        !subtitle && !subtitleName.empty() ? mediaAddress(localIp, port, subtitleName) : std::string();
    plan.header = answerHeader(plan.range, head.version,
                               MediaDescription{.fileName = fileName,
                                                .contentType = type.mime,
                                                .transferMode = dlnaTransferMode(type.mediaClass),
                                                .entityTag = tag,
                                                .captionAddress = caption,
                                                .anyOrigin = anyOrigin});
    plan.body = !head.head && plan.range.answer != RangeAnswer::notSatisfiable && plan.range.count() > 0;
    if (plan.body) plan.file = std::move(file);
    return plan;
}

int serveTransfer(std::shared_ptr<ServerShared> shared, std::shared_ptr<TransferBuffer> buffer,
                  std::shared_ptr<Connection> connection, std::shared_ptr<AnswerPlan> plan, bool unreadLeft) {
    ThreadMark mark(*shared);
    Connection& conn = *connection;
    int result = -1;
    // A transfer stopped before its body still sends its header: the request was read and is answered.
    if (sendText(conn, plan->header) && conn.beginBody()) {
        // Bytes of the video are counted for the peer, as long as the video is still the one planned.
        const auto counted = [&](std::size_t bytes) {
            if (plan->item != ServedItem::video) return;
            std::lock_guard<std::mutex> guard(shared->lock);
            if (shared->videoGeneration == plan->generation) shared->videoSentTo[conn.clientIp()] += bytes;
        };
        TransferEnd end = sendFileRange(conn, *plan->file, plan->range.first, plan->range.count(),
                                        shared->options, *buffer, counted);
        if (end == TransferEnd::done) result = 0;
    }
    endConnection(conn, unreadLeft);
    return result;
}

}  // namespace mivuno::server::detail
