// The HTTP media file server on an ephemeral port of all local addresses, or of one (the one facing the
// device, which the offer gives) and 127.0.0.1. It answers with the video set by
// setMediaFile, or with its subtitle when one is set and the request's path is the subtitle's; any other path
// gives the video, and no path leads to any other file. One listener thread accepts every connection, reads
// every request head and answers every HEAD and error itself; each GET answered with bytes of a file runs on
// a transfer thread of its own, and stops the transfer of the same file that ran before it (a renderer that
// seeks opens a new connection and leaves the old one). Nothing else stops a transfer: not a connection that
// sends nothing, garbage or a head that never ends, and not a HEAD. Every function here may be called from
// any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::server {

// The file is moved in chunks of this many bytes; a stop request is looked at once per chunk.
inline constexpr std::size_t kTransferChunk = 20'480'000;

enum class TransferMode {
    sendfile,  // one sendfile per chunk, no copy through user memory
    readSend,  // one read into the listener's buffer and one send per chunk
};

struct MediaServerOptions {
    std::size_t chunkSize = kTransferChunk;
    // A connection whose request head has not arrived by then (counted from its accept) is closed without an
    // answer.
    int requestTimeoutMs = 10'000;
    TransferMode transfer = TransferMode::sendfile;
    // The most connections the listener holds at once while it reads their heads or answers them; when a new
    // one would pass it, the oldest is closed. 0: half the process's descriptor limit, at least 16 and at
    // most 4096.
    std::size_t maxPendingHeads = 0;
    // The port the listener binds on its addresses; 0: one the system picks.
    std::uint16_t port = 0;
};

namespace detail {
struct ServerShared;
}

// The server's shared record: the file to serve, the current listener and the transfer tokens. The object may
// be destroyed while transfers run: they keep what they use and end on their own.
class MediaServerState {
  public:
    explicit MediaServerState(MediaServerOptions options = {});
    // shutdownMediaServer: ends the listener and every open connection.
    ~MediaServerState();
    MediaServerState(const MediaServerState&) = delete;
    MediaServerState& operator=(const MediaServerState&) = delete;

    // For the server's own functions.
    const std::shared_ptr<detail::ServerShared>& sharedHandle() const { return shared_; }

  private:
    std::shared_ptr<detail::ServerShared> shared_;
};

// Starts a listener thread and returns at once: 0 when the thread started, 1 when it could not be started.
// The listener binds the address set with setMediaServerAddress and 127.0.0.1 (every local address while
// none is set) on the options' port (0: one the system picks); read it with mediaServerPort. A listener
// already running is ended first.
int startMediaServer(MediaServerState& state);

// Ends the listener: its accept is interrupted, its socket closed and its port freed before this returns (the
// wait is bounded to 2 s); connections whose heads it was still reading or answering are closed. Transfers it
// started go on to their end. Nothing happens when none was started.
void stopMediaServer(MediaServerState& state);

// stopMediaServer, then every open connection is ended at once (transfers, and requests still arriving).
void shutdownMediaServer(MediaServerState& state);

// stopMediaServer then startMediaServer: the server comes back on a new port.
int restartMediaServer(MediaServerState& state);

// True from a start until the next stop, also when the listener could not set up (start it again to retry).
bool mediaServerStarted(const MediaServerState& state);

// The port of the most recently started listener, once it listens: waits up to waitMs for it to bind. 0 when
// no listener was started, it could not set up, or the wait ran out. stopped, when given, is asked every
// 50 ms: true ends the wait (0).
std::uint16_t mediaServerPort(const MediaServerState& state, int waitMs = 2000,
                              const std::function<bool()>& stopped = {});

// The port the listeners started from now on bind (0: one the system picks); a listener that runs keeps its
// own.
void setMediaServerPort(MediaServerState& state, std::uint16_t port);

// The local address (dotted IPv4) the listeners started from now on bind, and 127.0.0.1 beside it on the
// same port for the machine's own clients (left out when that port is taken there); empty: every local
// address. A listener that runs keeps its own.
void setMediaServerAddress(MediaServerState& state, std::string_view ip);

// The address the most recently started listener was given (empty: every local address); nullopt while none
// is started.
std::optional<std::string> mediaServerAddress(const MediaServerState& state);

// The file served from now on. ansiPath is the path as the window holds it (code page 936): its part after
// the last '/' names the file in the answers. nativePath is the file system path to open; when empty,
// ansiPath converted to UTF-8 is opened (give it for names that code page 936 cannot carry). subtitlePath
// (native, UTF-8) is the video's subtitle, served under "/" and its file name, and announced in the video's
// answers (CaptionInfo.sec); empty for none. Both files are opened here, and every answer reads what was
// opened (as it is then: a file written to meanwhile is served with its new size), never what the paths name
// later; one that cannot be opened is answered 404. The three are set together, so no answer pairs a video
// with another video's subtitle. With anyOrigin (for a web
// player such as a Cast receiver's), the answers carry Access-Control-Allow-Origin: * and an .srt subtitle is
// answered converted to WebVTT (text/vtt).
void setMediaFile(MediaServerState& state, std::string_view ansiPath, std::string_view nativePath = {},
                  std::string_view subtitlePath = {}, bool anyOrigin = false);

// The address of the subtitle set with the current file, "http://HOST:PORT/NAME" as mediaAddress writes it;
// empty when none is set.
std::string subtitleAddress(const MediaServerState& state, std::string_view host, std::uint16_t port);

// What the server has sent of the current video to one peer: the bytes of its bodies counted as each piece
// goes out, from the moment the video was set (setMediaFile), and the video's size as its last answer found
// it (-1 before any answer opened it). The first piece of every body is at most kFirstPiece bytes, so the
// count shows a peer that fetches long before a whole chunk has gone.
inline constexpr std::size_t kFirstPiece = 256 * 1024;

struct ServedCount {
    std::uint64_t bytes = 0;
    std::int64_t fileSize = -1;
};

ServedCount servedTo(const MediaServerState& state, std::string_view peerIp);

// Waits up to waitMs until no listener and no handler of this state runs; true when all have ended.
bool waitForIdle(const MediaServerState& state, int waitMs);

}  // namespace mivuno::server
