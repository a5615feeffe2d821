// One control connection to a Cast receiver (CASTV2 over TLS): the virtual connections to the receiver and to
// the Default Media Receiver, the heartbeat, and each request matched to its answer by request id within its
// own deadline. Used by one thread at a time; every call returns within its deadline.
#pragma once

#include "castv2/castv2_frame.h"
#include "castv2/castv2_json.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/stop_signal.h"

namespace mivuno::platform {
class TlsStream;
}

namespace mivuno::castv2 {

enum class CastStatus {
    done,
    refused,  // the receiver answered no: LOAD_FAILED, LOAD_CANCELLED, INVALID_REQUEST, LAUNCH_ERROR, or the
              // media ended IDLE with idleReason ERROR; detail holds the reason
    failed,   // the receiver sent what cannot be read (a frame over 64 KiB, not a CastMessage, not JSON): the
              // connection is ended; or a request that makes no sense (nothing is playing)
    noAnswer,  // no connection, a closed or reset connection, silence past the heartbeat, or the deadline
};

struct CastCall {
    CastStatus status = CastStatus::failed;
    std::string detail;  // for all but done: what happened, in English, for a message
    bool ok() const { return status == CastStatus::done; }
};

struct CastClientOptions {
    int connectMs = 5000;    // the TCP connect and the TLS handshake
    int answerMs = 5000;     // each request's answer
    int launchMs = 15000;    // LAUNCH: the receiver starts an application first
    int loadMs = 20000;      // LOAD: the receiver's player fetches the media (a playlist, its segments) first
    int heartbeatMs = 5000;  // a PING after this long without one sent
    int silenceMs = 15000;   // nothing received this long: the receiver is gone
};

// What the receiver reports: its volume and, when the Default Media Receiver runs, its media.
struct CastPlayback {
    bool mediaReceiver = false;  // the Default Media Receiver is running (joined)
    std::optional<double> volumeLevel;
    std::optional<bool> muted;
    std::optional<CastMediaStatus> media;
};

class CastReceiverClient {
  public:
    // stop, when given, ends a call in flight at once (noAnswer) and must outlive the client.
    CastReceiverClient(std::string ip, std::uint16_t port, CastClientOptions options = {},
                       platform::StopSignal* stop = nullptr);
    ~CastReceiverClient();
    CastReceiverClient(const CastReceiverClient&) = delete;
    CastReceiverClient& operator=(const CastReceiverClient&) = delete;

    // TLS, then CONNECT to the receiver and its RECEIVER_STATUS.
    CastCall connect();
    // Joins the Default Media Receiver when it runs; with launch, launches it when it does not. Then the
    // media's status: playback().media is set when there is a media session.
    CastCall joinMediaReceiver(bool launch);
    // push: LOAD on the joined media receiver, answered by its media status (whether it plays is for the
    // polls that follow to show).
    CastCall load(const CastLoad& load);
    CastCall play();
    CastCall pause();
    CastCall stopMedia();
    CastCall seek(double seconds);
    CastCall setVolume(double level);  // 0..1
    CastCall setMuted(bool muted);
    // Asks the receiver and (when joined) the media for their status again.
    CastCall refresh();
    const CastPlayback& playback() const { return playback_; }
    bool connected() const { return stream_ != nullptr; }
    // CLOSE on the virtual connections and the end of the TLS connection; nothing stays behind.
    void close();

  private:
    using Match = std::function<bool(const CastMessage&, const CastReply&)>;
    CastCall send(const std::string& destination, const char* nameSpace, const std::string& payload);
    // Reads until a message matches, answering PINGs and sending its own on time; within ms.
    CastCall await(const Match& match, int ms, CastReply& matched);
    // Sends payload and waits for the answer of the same source, namespace and request id (answerMs, or ms).
    CastCall request(const std::string& destination, const char* nameSpace, std::int64_t id,
                     const std::string& payload, CastReply& answer, int ms = 0);
    CastCall mediaRequest(const std::string& payload, std::int64_t id);
    CastCall needMedia(const char* what) const;
    void take(const CastReply& reply);
    CastCall end(CastStatus status, std::string detail);

    std::string ip_;
    std::uint16_t port_;
    CastClientOptions options_;
    platform::StopSignal* stop_;
    std::unique_ptr<platform::TlsStream> stream_;
    std::unique_ptr<platform::StopSignal::Watch> watch_;  // of stream_'s socket; ends before it
    std::string buffer_;
    std::int64_t nextId_ = 1;
    std::string transportId_;  // the joined media receiver's
    CastPlayback playback_;
    std::chrono::steady_clock::time_point lastReceived_{};
    std::chrono::steady_clock::time_point lastPing_{};
};

// The MIME type a receiver is told for an address or file name, by its extension (the query and fragment of
// an address left out); live: it is an HLS playlist, told as streamType LIVE.
std::string castContentTypeOf(std::string_view pathOrAddress, bool& live);

}  // namespace mivuno::castv2
