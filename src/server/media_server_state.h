// Inside the media server: the record shared by the window's calls, the listener and the transfers, the
// per-connection transfer token, the transfer buffer, the answer planned for a request, and the thread
// procedures.
#pragma once

#include "platform/file_handle.h"
#include "platform/net.h"
#include "platform/stop_signal.h"
#include "server/bridge_stream.h"
#include "server/http_range.h"
#include "server/http_request.h"
#include "server/media_server.h"
#include "server/segment_feed.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace mivuno::server::detail {

// After an answer to a request that was not read to its end, unread bytes are drained this long (and this
// much) before the close, so that the close does not reset the connection and destroy the answer in flight.
inline constexpr int kDrainMs = 2000;
inline constexpr std::size_t kDrainBytes = 1 << 20;
// The largest SubRip file answered converted to WebVTT (it is read whole); a larger one is not found.
inline constexpr std::size_t kMaxConvertedSubtitle = 8u << 20;

// One connection whose answer has a body, and the token through which a newer GET stops its transfer. The
// transfer thread does
// its I/O on socket() without the lock; the lock only orders close against shutdowns from other threads, so a
// shutdown never reaches a descriptor number that has been closed and reused.
class Connection {
  public:
    Connection(platform::Socket socket, std::string clientIp);
    // For the handler's own I/O only (other threads use requestStop and abort).
    platform::Socket& socket() { return socket_; }
    const std::string& clientIp() const { return clientIp_; }

    // Another thread asks the transfer to stop. A transfer that is sending its body is interrupted at once
    // (its socket is shut down); one that has not begun its body sends its header and no body.
    void requestStop();
    // Another thread ends the connection whatever it is doing (the server is going away).
    void abort();
    bool stopRequested() const { return stop_.load(); }

    // The transfer begins sending the body; false when a stop is already pending.
    bool beginBody();
    // The transfer shuts down its own sending side (the peer sees the end of the answer).
    void finishSending();
    // The transfer closes the connection; later stop requests find nothing to shut down.
    void close();

  private:
    std::mutex lock_;
    platform::Socket socket_;
    std::string clientIp_;
    bool inBody_ = false;
    std::atomic<bool> stop_{false};
};

// The buffer of the read-and-send transfer: one per listener, shared by its transfers, used by one chunk at a
// time. Allocated at the listener's start (or on first use) and freed with the last transfer that holds it.
class TransferBuffer {
  public:
    explicit TransferBuffer(std::size_t size) : size_(size) {}
    // Allocates the bytes if that has not happened yet; false when memory is short.
    bool allocate();
    std::mutex& lock() { return lock_; }
    char* bytes() { return bytes_.get(); }
    std::size_t size() const { return size_; }

  private:
    std::mutex lock_;          // held by the transfer whose chunk is in the buffer
    std::mutex allocateLock_;  // orders the one allocation before every use (never held during a chunk)
    std::unique_ptr<char[]> bytes_;
    std::size_t size_;
};

struct Listener {
    enum class Phase { starting, listening, failed, ended };
    // Requested by stopMediaServer; it shuts down the socket while the listener thread watches it, which
    // wakes a waiting accept.
    platform::StopSignal stop;
    // The local address it binds, beside 127.0.0.1 on the same port; empty: every local address.
    std::string address;
    // Set and closed only under ServerShared::lock; the listener thread accepts on them unlocked. loopback
    // is 127.0.0.1's when the address is another one (invalid otherwise, or when that port is taken there).
    platform::Socket socket;
    platform::Socket loopback;
    Phase phase = Phase::starting;  // under ServerShared::lock
    std::uint16_t port = 0;         // under ServerShared::lock
    std::shared_ptr<TransferBuffer> buffer;
};

// The two files the server may answer with: the video, and the subtitle beside it when one is set.
enum class ServedItem { video = 0, subtitle = 1 };

struct ServerShared {
    explicit ServerShared(const MediaServerOptions& o) : options(o), port(o.port) {}
    const MediaServerOptions options;

    std::mutex lock;
    std::condition_variable changed;
    std::uint16_t port;   // the port the next listener binds (0: one the system picks); under lock  // a
                          // listener's phase or the count of threads changed
    std::string address;  // the address the next listener binds (setMediaServerAddress); under lock
    std::string ansiPath;
    std::string nativePath;
    std::string subtitlePath;  // native path; empty when the video has no subtitle
    // The video and its subtitle as setMediaFile opened them. Every answer reads these and never opens the
    // paths again, so a path swapped for another file (or a link to one) after the offer serves nothing of
    // it. Null when there is none or its open failed: the answer is 404.
    std::shared_ptr<const platform::FileHandle> videoFile;
    std::shared_ptr<const platform::FileHandle> subtitleFile;
    bool anyOrigin = false;              // the answers carry Access-Control-Allow-Origin: *
    std::shared_ptr<Listener> listener;  // the most recently started; none while stopped
    // Per served file, the transfer that the next GET answered with bytes of the same file stops (a
    // renderer that seeks opens a new connection and leaves the old one).
    std::shared_ptr<Connection> running[2];
    std::vector<std::weak_ptr<Connection>> open;  // every transfer connection that may still be open
    int threads = 0;                              // listener and transfer threads that have not ended
    // Every thread started for this state (the listener's, each transfer's) with whether its work has
    // ended: ended ones are joined as new ones start, the rest by joinServerThreads at the state's end.
    struct Started {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Started> started;
    // The bytes of the current video sent to each peer since it was set (servedTo), told apart from an
    // earlier video's by its generation, and its size as the last answer found it.
    std::uint64_t videoGeneration = 0;
    std::map<std::string, std::uint64_t, std::less<>> videoSentTo;
    std::int64_t videoSize = -1;
    // The bridge's streams by path, and per path the connection sending it (a newer GET stops it).
    std::map<std::string, std::shared_ptr<BridgeFeed>, std::less<>> bridges;
    std::map<std::string, std::shared_ptr<Connection>, std::less<>> bridgeRunning;
    std::uint64_t bridgeGeneration = 0;  // counts removals: a connection of a removed path ends
    // The bridge's segment feeds by folder ("/bridge/TOKEN/").
    std::map<std::string, std::shared_ptr<SegmentFeed>, std::less<>> segmentFeeds;
};

// The answer worked out for one complete request head.
struct AnswerPlan {
    std::string header;  // status line and headers, or a whole error answer
    ServedItem item = ServedItem::video;
    std::shared_ptr<const platform::FileHandle> file;  // the file read when the answer has a body
    ResolvedRange range;
    bool body = false;             // a GET answered with bytes of the file: it runs as a transfer of its own
    std::uint64_t generation = 0;  // the video's generation when the answer was planned
};

// Works out the answer to a complete head (text: the request's bytes), from the file it names as it was
// opened when set (the subtitle when the path is the subtitle's, the video for any other path). localIp and
// port form the subtitle's address in CaptionInfo.sec.
AnswerPlan planAnswer(ServerShared& shared, const RequestHead& head, std::string_view text,
                      const std::string& localIp, std::uint16_t port);

// Counts a thread of the server from before its start to its very end, so waitForIdle can see it.
class ThreadMark {
  public:
    explicit ThreadMark(ServerShared& shared) : shared_(shared) {}
    ~ThreadMark();
    ThreadMark(const ThreadMark&) = delete;
    ThreadMark& operator=(const ThreadMark&) = delete;

  private:
    ServerShared& shared_;
};

// Runs fn on a new thread of shared, counted in shared.threads; false (and nothing counted) when it could not
// start. Joins the threads of shared whose work has ended.
bool startServerThread(ServerShared& shared, std::function<void()> fn);

// Joins every thread of shared (a thread calling it lets itself go). After shutdownMediaServer: each then
// ends at once.
void joinServerThreads(ServerShared& shared);

// The listener's thread procedure: sets up, then accepts and reads request heads until stopped. 1 when it
// could not set up.
int mediaServerThread(std::shared_ptr<ServerShared> shared, std::shared_ptr<Listener> listener);

// The loop of the listener thread: accepts connections, reads their heads and answers every request that
// has no body to send, all on this one thread; a GET with a body is handed to a transfer thread. Returns
// when the listener's stop is requested, after closing every connection it still holds.
void runRequestLoop(const std::shared_ptr<ServerShared>& shared, const std::shared_ptr<Listener>& listener);

// The answer to a request for a bridge path ("/bridge/..."): HEAD and unknown paths are answered by the
// caller with answer (set here); a GET gets true and is handed to serveBridge on a thread of its own.
bool planBridgeAnswer(ServerShared& shared, const RequestHead& head, std::string_view text,
                      const std::string& path, std::string& answer);

// A bridge GET's thread procedure: asks the feed to begin at the request's time, sends the header and what
// the feed gives until it ends, the peer leaves, a newer GET of the path takes over or the path is removed.
void serveBridge(std::shared_ptr<ServerShared> shared, std::shared_ptr<Connection> connection,
                 std::string path, std::string request, bool http10);

// A new random token for a bridge path (16 hex digits).
std::string bridgeToken();

// The segment feed whose folder path lies in, and the name after the folder ("index.m3u8", "12.ts"); null
// when no feed's folder holds it.
std::shared_ptr<SegmentFeed> segmentFeedOf(ServerShared& shared, std::string_view path, std::string& name);

// A segment feed's GET or HEAD, on a thread of its own: the playlist (waiting a while for its first segment)
// or one segment's bytes, whole, counted as video sent to the peer.
void serveSegmentRequest(std::shared_ptr<ServerShared> shared, std::shared_ptr<Connection> connection,
                         std::shared_ptr<SegmentFeed> feed, std::string name, bool head, bool http10);

// A transfer's thread procedure: sends the planned header and body on its connection, then ends it.
// unreadLeft: the request had bytes past its head that were not read. 0 when every byte was sent.
int serveTransfer(std::shared_ptr<ServerShared> shared, std::shared_ptr<TransferBuffer> buffer,
                  std::shared_ptr<Connection> connection, std::shared_ptr<AnswerPlan> plan, bool unreadLeft);

}  // namespace mivuno::server::detail
