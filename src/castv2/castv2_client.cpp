/*
 * Drives a Cast receiver over one TLS connection, one request at a time. A call builds a payload
 * with a fresh id, frames and sends it, then reads incoming frames on the caller's own thread
 * until the answer with that id arrives or time runs out. While it waits it also answers
 * heartbeats and folds status messages into the shared playback state. Launching or joining the
 * media receiver needs connect first; loading needs a joined receiver, and playback commands also
 * need a known media session. A send failure, a closed peer, silence or a malformed frame all pass
 * through one place that drops the connection and its state.
 */
#include "castv2/castv2_client.h"

#include "platform/deadline.h"
#include "platform/tls_stream.h"
#include "server/media_types.h"

#include <algorithm>

namespace mivuno::castv2 {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr const char* kSender = "sender-0";
constexpr const char* kReceiver = "receiver-0";

// Rounds up, so a wait shorter than a second is not reported as "0 s": 2500 gives 3499 / 1000 = "3
// s", while 5000 gives 5999 / 1000 = "5 s".
std::string seconds(int ms) {
    return std::to_string((ms + 999) / 1000) + " s";
}

// Only these exact types turn an answer into a refusal; any other type that carries the request's
// id counts as success.
bool isRefusal(const std::string& type) {
    return type == "LOAD_FAILED" || type == "LOAD_CANCELLED" || type == "INVALID_REQUEST" ||
           type == "LAUNCH_ERROR" || type == "INVALID_PLAYER_STATE";
}

// "LOAD_FAILED", or "LOAD_FAILED: REASON" when the receiver gave one.
std::string refusalText(const CastReply& reply) {
    return reply.reason.empty() ? reply.type : reply.type + ": " + reply.reason;
}

// The pointer refers into apps and is valid only while that vector is unchanged. An entry without
// a transportId is passed over, since there would be no destination for media requests.
const CastApplication* mediaReceiverOf(const std::vector<CastApplication>& apps) {
    for (const CastApplication& app : apps)
        if (app.appId == kDefaultMediaReceiver && !app.transportId.empty()) return &app;
    return nullptr;
}

}  // namespace

std::string castContentTypeOf(std::string_view pathOrAddress, bool& live) {
    // The manifests' types too: an HLS or DASH address is typed as its manifest, which the receiver's player
    // must know before it fetches anything.
    const server::MediaType type =
        server::mediaTypeOfAddress(pathOrAddress)
            .value_or(server::MediaType{server::kOctetStream, server::MediaClass::other});
    // Written on every call, so a value left from an earlier address does not survive. An HLS
    // manifest sets it; a DASH manifest or an unknown extension gives false.
    live = type.mime == "application/vnd.apple.mpegurl";
    // An address without a known extension is most often a stream of MP4 or MPEG-TS; the Default Media
    // Receiver takes video/mp4 for either and sniffs the rest.
    if (type.mediaClass == server::MediaClass::other) return "video/mp4";
    return std::string(type.mime);
}

CastReceiverClient::CastReceiverClient(std::string ip, std::uint16_t port, CastClientOptions options,
                                       platform::StopSignal* stop)
    : ip_(std::move(ip)), port_(port), options_(options), stop_(stop) {}

CastReceiverClient::~CastReceiverClient() {
    close();
}

// Drops the connection and what depends on it. The watch goes before the stream because it was
// made on the stream's socket. Volume, mute and the last media status stay in playback_, but with
// transportId_ empty needMedia refuses to use that media.
CastCall CastReceiverClient::end(CastStatus status, std::string detail) {
    watch_.reset();
    stream_.reset();
    buffer_.clear();
    transportId_.clear();
    playback_.mediaReceiver = false;
    // A requested stop takes precedence over the status passed in, so an I/O error or closed
    // connection met after it is reported as "stopped".
    if (stop_ && stop_->requested()) return {CastStatus::noAnswer, "stopped"};
    return {status, std::move(detail)};
}

// Says goodbye to the application first, then to the receiver itself, the reverse of the order in
// which they were connected. Does nothing without a stream, so it may be called repeatedly.
void CastReceiverClient::close() {
    if (!stream_) return;
    const std::string bye = castClosePayload();
    if (!transportId_.empty()) send(transportId_, kNamespaceConnection, bye);
    // The send above may have failed and ended the connection, which resets stream_; hence the
    // second check.
    if (stream_) send(kReceiver, kNamespaceConnection, bye);
    end(CastStatus::done, {});
}

// A failed write ends the whole connection and clears transportId_, so a caller that passed
// transportId_ as the destination must not count on it afterwards.
CastCall CastReceiverClient::send(const std::string& destination, const char* nameSpace,
                                  const std::string& payload) {
    if (!stream_) return {CastStatus::noAnswer, "not connected"};
    const std::string frame = castFrame({kSender, destination, nameSpace, false, payload});
    const platform::IoResult sent = stream_->send(frame, options_.answerMs);
    if (!sent.ok()) return end(CastStatus::noAnswer, "the connection to the receiver is closed");
    // A PONG counts as well as a PING, so answering the receiver's heartbeat also postpones our
    // own next one.
    if (std::string_view(nameSpace) == kNamespaceHeartbeat) lastPing_ = Clock::now();
    return {CastStatus::done, {}};
}

CastCall CastReceiverClient::connect() {
    std::string error;
    if (stop_ && stop_->requested()) return {CastStatus::noAnswer, "stopped"};
    // Clears leftovers of an earlier connection, above all a partial frame in buffer_ that would
    // corrupt the reading of the new stream. It also leaves transportId_ empty, so the refresh
    // below asks for the receiver's status alone and joins nothing.
    end(CastStatus::done, {});
    stream_ = platform::TlsStream::connect(ip_, port_, options_.connectMs, error);
    if (!stream_) return {CastStatus::noAnswer, error};
    if (stop_) watch_ = std::make_unique<platform::StopSignal::Watch>(*stop_, stream_->socket());
    // Both clocks must start before the first wait, because await measures silence and the
    // heartbeat interval from them.
    lastReceived_ = lastPing_ = Clock::now();
    if (CastCall sent = send(kReceiver, kNamespaceConnection, castConnectPayload()); !sent.ok()) return sent;
    return refresh();
}

void CastReceiverClient::take(const CastReply& reply) {
    if (reply.type == "RECEIVER_STATUS") {
        // A status that omits volume or mute leaves the known value in place.
        if (reply.volumeLevel) playback_.volumeLevel = reply.volumeLevel;
        if (reply.muted) playback_.muted = reply.muted;
        const CastApplication* app = mediaReceiverOf(reply.applications);
        // A receiver's status names every application that runs: one without the media receiver we joined
        // says it was stopped (or replaced by another application).
        if (!transportId_.empty() && (!app || app->transportId != transportId_)) {
            transportId_.clear();
            playback_.mediaReceiver = false;
            playback_.media.reset();
        }
    } else if (reply.type == "MEDIA_STATUS" && reply.media) {
        playback_.media = reply.media;
    }
}

// Reads frames until match accepts one, which is copied to matched. Running out of ms leaves the
// connection open, so a late answer is read by the next await: it still updates playback_, but its
// old id matches no newer request. The other failures end the connection.
CastCall CastReceiverClient::await(const Match& match, int ms, CastReply& matched) {
    const Clock::time_point deadline = Clock::now() + milliseconds(ms);
    std::string chunk(16 * 1024, '\0');
    while (stream_) {
        // Empties the buffer before reading the socket, as one read can bring several frames.
        // Frames behind a matched one stay in buffer_ for the next call.
        for (;;) {
            FrameRead frame = readCastFrame(buffer_);
            if (frame.status == FrameStatus::incomplete) break;
            if (frame.status == FrameStatus::bad)
                return end(CastStatus::failed,
                           "the receiver sent " + frame.why + "; the connection is ended");
            buffer_.erase(0, frame.used);
            const CastMessage& message = frame.message;
            if (message.binary) continue;
            const CastReply reply = readCastReply(message.payload);
            if (!reply.ok)
                return end(CastStatus::failed,
                           "the receiver sent " + reply.why + "; the connection is ended");
            if (message.nameSpace == kNamespaceHeartbeat) {
                if (reply.type == "PING") {
                    if (CastCall sent = send(message.sourceId, kNamespaceHeartbeat, castPongPayload());
                        !sent.ok())
                        return sent;
                }
                continue;
            }
            if (message.nameSpace == kNamespaceConnection) {
                // A CLOSE matters only from the receiver or the application we joined; one from
                // another source is ignored.
                if (reply.type == "CLOSE" &&
                    (message.sourceId == kReceiver || message.sourceId == transportId_))
                    return end(CastStatus::noAnswer, "the receiver closed the connection");
                continue;
            }
            // Runs before match, so playback_ is already up to date when the caller gets its
            // answer, and unrequested status messages are recorded too.
            take(reply);
            if (match(message, reply)) {
                matched = reply;
                return {CastStatus::done, {}};
            }
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) return {CastStatus::noAnswer, "no answer within " + seconds(ms)};
        if (now - lastReceived_ >= milliseconds(options_.silenceMs))
            return end(CastStatus::noAnswer, "the receiver was silent for " + seconds(options_.silenceMs));
        if (now - lastPing_ >= milliseconds(options_.heartbeatMs)) {
            if (CastCall sent = send(kReceiver, kNamespaceHeartbeat, castPingPayload()); !sent.ok())
                return sent;
        }
        // Sleeps until the earliest of the three limits. With 5000 ms to the deadline, 9000 to the
        // silence limit and 2000 to the next ping, it wakes after 2000, pings and goes on waiting.
        // The minimum of 1 ms below covers a limit that passes in the meantime.
        const Clock::time_point wake = std::min({deadline, lastReceived_ + milliseconds(options_.silenceMs),
                                                 lastPing_ + milliseconds(options_.heartbeatMs)});
        const platform::IoResult got =
            stream_->receive(chunk.data(), chunk.size(), std::max(1, platform::msLeft(wake)));
        if (got.status == platform::IoStatus::timeout) continue;
        if (!got.ok() || got.bytes == 0)
            return end(CastStatus::noAnswer, "the receiver closed the connection");
        lastReceived_ = Clock::now();
        buffer_.append(chunk.data(), got.bytes);
        // Complete frames were taken out above, so before this read the buffer held at most one
        // unfinished frame; the sum allows for that and one chunk.
        if (buffer_.size() > kCastFrameLimit + 4 + chunk.size())
            return end(CastStatus::failed,
                       "the receiver sent more than a frame holds; the connection is ended");
    }
    return {CastStatus::noAnswer, "not connected"};
}

// The id must be the one written into payload. An ms of zero or less means the usual answer time.
// A refusal is an ordinary answer and leaves the connection open.
CastCall CastReceiverClient::request(const std::string& destination, const char* nameSpace, std::int64_t id,
                                     const std::string& payload, CastReply& answer, int ms) {
    if (CastCall sent = send(destination, nameSpace, payload); !sent.ok()) return sent;
    // destination may be a reference to transportId_, which take can clear while await is running;
    // the copy keeps the comparison stable.
    const std::string from = destination;
    CastCall got = await(
        [&](const CastMessage& m, const CastReply& r) {
            return m.sourceId == from && m.nameSpace == nameSpace && r.requestId == id;
        },
        ms > 0 ? ms : options_.answerMs, answer);
    if (got.ok() && isRefusal(answer.type)) return {CastStatus::refused, refusalText(answer)};
    return got;
}

CastCall CastReceiverClient::refresh() {
    const std::int64_t id = nextId_++;
    CastReply answer;
    if (CastCall got = request(kReceiver, kNamespaceReceiver, id, castReceiverStatusRequest(id), answer);
        !got.ok())
        return got;
    // The status just read may have cleared transportId_ through take, when the joined application
    // is gone; then there is no one to ask about media.
    if (transportId_.empty()) return {CastStatus::done, {}};
    const std::int64_t mediaId = nextId_++;
    return request(transportId_, kNamespaceMedia, mediaId,
                   castMediaRequest(mediaId, "GET_STATUS", std::nullopt), answer);
}

CastCall CastReceiverClient::joinMediaReceiver(bool launch) {
    const std::int64_t id = nextId_++;
    CastReply status;
    if (CastCall got = request(kReceiver, kNamespaceReceiver, id, castReceiverStatusRequest(id), status);
        !got.ok())
        return got;
    const CastApplication* app = mediaReceiverOf(status.applications);
    if (!app && !launch) return {CastStatus::failed, "nothing is playing on the receiver"};
    if (!app) {
        const std::int64_t launchId = nextId_++;
        if (CastCall got =
                request(kReceiver, kNamespaceReceiver, launchId,
                        castLaunchRequest(launchId, kDefaultMediaReceiver), status, options_.launchMs);
            !got.ok())
            return got;
        // The answer may come before the application is up; its later status names it.
        if (!mediaReceiverOf(status.applications)) {
            CastCall up = await(
                [](const CastMessage&, const CastReply& r) {
                    return r.type == "RECEIVER_STATUS" && mediaReceiverOf(r.applications);
                },
                options_.launchMs, status);
            if (!up.ok()) return up;
        }
        // Looked up again because status was overwritten by the launch answer or the later status.
        // One of the two is known to name the application here.
        app = mediaReceiverOf(status.applications);
    }
    transportId_ = app->transportId;
    playback_.mediaReceiver = true;
    // Media known so far may belong to another session; the GET_STATUS below fills it again if
    // something is playing.
    playback_.media.reset();
    // The application is a destination of its own and needs its own CONNECT before media requests,
    // besides the one sent to the receiver.
    if (CastCall sent = send(transportId_, kNamespaceConnection, castConnectPayload()); !sent.ok())
        return sent;
    const std::int64_t mediaId = nextId_++;
    CastReply answer;
    return request(transportId_, kNamespaceMedia, mediaId,
                   castMediaRequest(mediaId, "GET_STATUS", std::nullopt), answer);
}

CastCall CastReceiverClient::load(const CastLoad& load) {
    if (transportId_.empty()) return {CastStatus::failed, "the media receiver is not joined"};
    const std::int64_t id = nextId_++;
    CastReply answer;
    // The answer is the MEDIA_STATUS of the new media session, or LOAD_FAILED / LOAD_CANCELLED.
    return request(transportId_, kNamespaceMedia, id, castLoadRequest(id, load), answer, options_.loadMs);
}

// Commands address a media session by its number, so a joined receiver is not enough; a session id
// of 0 is treated as no session.
CastCall CastReceiverClient::needMedia(const char* what) const {
    if (transportId_.empty() || !playback_.media || playback_.media->mediaSessionId == 0)
        return {CastStatus::failed, std::string("nothing is playing on the receiver to ") + what};
    return {CastStatus::done, {}};
}

CastCall CastReceiverClient::mediaRequest(const std::string& payload, std::int64_t id) {
    CastReply answer;
    return request(transportId_, kNamespaceMedia, id, payload, answer);
}

CastCall CastReceiverClient::play() {
    if (CastCall media = needMedia("play"); !media.ok()) return media;
    const std::int64_t id = nextId_++;
    return mediaRequest(castMediaRequest(id, "PLAY", playback_.media->mediaSessionId), id);
}

CastCall CastReceiverClient::pause() {
    if (CastCall media = needMedia("pause"); !media.ok()) return media;
    const std::int64_t id = nextId_++;
    return mediaRequest(castMediaRequest(id, "PAUSE", playback_.media->mediaSessionId), id);
}

CastCall CastReceiverClient::stopMedia() {
    if (CastCall media = needMedia("stop"); !media.ok()) return media;
    const std::int64_t id = nextId_++;
    return mediaRequest(castMediaRequest(id, "STOP", playback_.media->mediaSessionId), id);
}

CastCall CastReceiverClient::seek(double at) {
    if (CastCall media = needMedia("seek"); !media.ok()) return media;
    const std::int64_t id = nextId_++;
    return mediaRequest(castSeekRequest(id, playback_.media->mediaSessionId, at), id);
}

CastCall CastReceiverClient::setVolume(double level) {
    const std::int64_t id = nextId_++;
    CastReply answer;
    // Addressed to the receiver, so it works without a joined application. Levels outside the
    // range are pulled to its ends: 1.3 is sent as 1.0.
    return request(kReceiver, kNamespaceReceiver, id, castVolumeLevelRequest(id, std::clamp(level, 0.0, 1.0)),
                   answer);
}

CastCall CastReceiverClient::setMuted(bool muted) {
    const std::int64_t id = nextId_++;
    CastReply answer;
    return request(kReceiver, kNamespaceReceiver, id, castMutedRequest(id, muted), answer);
}

}  // namespace mivuno::castv2
