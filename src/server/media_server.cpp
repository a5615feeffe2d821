#include "server/media_server.h"

#include "server/media_server_state.h"

#include "server/media_address.h"

#include "platform/file_handle.h"
#include "platform/files.h"
#include "platform/interfaces.h"
#include "platform/listener.h"
#include "platform/path_text.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>

namespace mivuno::server {

using detail::Connection;
using detail::Listener;
using detail::ServerShared;

namespace detail {
namespace {

// The listening socket's receive time-out. The loop accepts only when the socket is readable, so an accept
// that waits at all (a connection reset before it was taken) waits no longer than this.
constexpr int kAcceptTimeoutMs = 100;

// The phase changes under the lock that waiters hold while they test it, so none can miss the
// wake-up.
void markPhase(ServerShared& shared, Listener& listener, Listener::Phase phase) {
    std::lock_guard<std::mutex> guard(shared.lock);
    listener.phase = phase;
    shared.changed.notify_all();
}

// Ports the system picks that are tried until 127.0.0.1 has the same one free beside the listener's address.
constexpr int kPortTries = 8;

// The listening sockets: on every local address, or on address and on 127.0.0.1 with one port. 127.0.0.1's
// is left out when that port cannot be had there (a fixed port taken, or every try of a picked one): the
// device's address is what must be served.
struct Listening {
    platform::ListeningSocket main;
    platform::Socket loopback;
};

// Whether ip is the address of one of the machine's interfaces.
bool isInterfaceAddress(const std::string& ip) {
    const auto all = platform::listIpv4Interfaces();
    return all && std::any_of(all->begin(), all->end(), [&](const auto& i) { return i.address == ip; });
}

Listening openListening(const std::string& address, std::uint16_t port) {
    Listening out;
    if (address.empty() || address == "127.0.0.1") {
        out.main = platform::listenTcp(address, port, kAcceptTimeoutMs);
        return out;
    }
    for (int attempt = 0; attempt < kPortTries; ++attempt) {
        out.main = platform::listenTcp(address, port, kAcceptTimeoutMs);
        if (!out.main.ok()) {
            // An address that is not the machine's (gone since it was listed, or named by a caller that
            // lists addresses of its own) cannot be bound: 127.0.0.1 alone is served then, since no device
            // could reach the other anyway. A port taken on one of ours is a failure.
            if (!isInterfaceAddress(address))
                out.main = platform::listenTcp("127.0.0.1", port, kAcceptTimeoutMs);
            return out;
        }
        out.loopback = platform::listenTcp("127.0.0.1", out.main.port, kAcceptTimeoutMs).socket;
        if (out.loopback.valid() || port != 0) return out;
    }
    return out;
}

bool setUp(ServerShared& shared, Listener& listener) {
    std::uint16_t port = 0;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        port = shared.port;
    }
    Listening listening = openListening(listener.address, port);
    if (!listening.main.ok()) return false;
    auto buffer = std::make_shared<TransferBuffer>(std::max<std::size_t>(shared.options.chunkSize, 1));
    if (shared.options.transfer == TransferMode::readSend && !buffer->allocate()) return false;

    std::lock_guard<std::mutex> guard(shared.lock);
    listener.socket = std::move(listening.main.socket);
    listener.loopback = std::move(listening.loopback);
    listener.port = listening.main.port;
    listener.buffer = std::move(buffer);
    listener.phase = Listener::Phase::listening;
    shared.changed.notify_all();
    return true;
}

}  // namespace

int mediaServerThread(std::shared_ptr<ServerShared> shared, std::shared_ptr<Listener> listener) {
    ThreadMark mark(*shared);
    platform::IgnoreSigpipe ignoreSigpipe;
    if (!setUp(*shared, *listener)) {
        markPhase(*shared, *listener, Listener::Phase::failed);
        return 1;
    }
    {
        // A stop requested before this point shuts the sockets down as soon as they are watched.
        platform::StopSignal::Watch watch(listener->stop, listener->socket);
        std::optional<platform::StopSignal::Watch> loopbackWatch;
        if (listener->loopback.valid()) loopbackWatch.emplace(listener->stop, listener->loopback);
        runRequestLoop(shared, listener);
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        listener->socket.close();
        listener->loopback.close();
        listener->phase = Listener::Phase::ended;
        shared->changed.notify_all();
    }
    return 0;
}

}  // namespace detail

MediaServerState::MediaServerState(MediaServerOptions options)
    : shared_(std::make_shared<ServerShared>(options)) {}

MediaServerState::~MediaServerState() {
    // Shutting down must come first: the join waits for threads that would otherwise go on
    // accepting or sending.
    shutdownMediaServer(*this);
    detail::joinServerThreads(*shared_);
}

int startMediaServer(MediaServerState& state) {
    const auto& shared = state.sharedHandle();
    stopMediaServer(state);
    auto listener = std::make_shared<Listener>();
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        listener->address = shared->address;
        shared->listener = listener;
    }
    if (detail::startServerThread(*shared,
                                  [shared, listener] { detail::mediaServerThread(shared, listener); }))
        return 0;
    std::lock_guard<std::mutex> guard(shared->lock);
    listener->phase = Listener::Phase::failed;
    shared->changed.notify_all();
    return 1;
}

void stopMediaServer(MediaServerState& state) {
    ServerShared& shared = *state.sharedHandle();
    std::unique_lock<std::mutex> lock(shared.lock);
    // Taking the listener out under the lock makes a second stop return at once. The local pointer
    // keeps it alive during the wait.
    std::shared_ptr<Listener> listener = std::exchange(shared.listener, nullptr);
    if (!listener) return;
    listener->stop.request();
    // The wait gives up the lock, which the thread needs to report its end. After 2 seconds it
    // returns even if the thread is still running.
    shared.changed.wait_for(lock, std::chrono::seconds(2), [&] {
        return listener->phase == Listener::Phase::failed || listener->phase == Listener::Phase::ended;
    });
}

void shutdownMediaServer(MediaServerState& state) {
    stopMediaServer(state);
    ServerShared& shared = *state.sharedHandle();
    // Strong pointers are gathered under the lock and aborted after it is released, so no abort
    // runs with the lock held. Connections already gone are skipped.
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        for (const auto& w : shared.open)
            if (auto c = w.lock()) open.push_back(std::move(c));
        shared.open.clear();
        for (auto& running : shared.running) running.reset();
    }
    for (const auto& c : open) c->abort();
}

int restartMediaServer(MediaServerState& state) {
    return startMediaServer(state);
}

bool mediaServerStarted(const MediaServerState& state) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    // Tells that a start was not followed by a stop, not that the socket listens: a failed
    // listener still counts as started.
    return shared.listener != nullptr;
}

std::uint16_t mediaServerPort(const MediaServerState& state, int waitMs,
                              const std::function<bool()>& stopped) {
    // The caller's stop is not tied to the server's condition: it is asked at this interval.
    constexpr std::chrono::milliseconds kStopCheck{50};
    ServerShared& shared = *state.sharedHandle();
    std::unique_lock<std::mutex> lock(shared.lock);
    // The wait stays with this listener. If another start replaces it meanwhile, its phase becomes
    // ended or failed and the result is 0.
    std::shared_ptr<Listener> listener = shared.listener;
    if (!listener) return 0;
    const auto bound = [&] { return listener->phase != Listener::Phase::starting; };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(waitMs, 0));
    while (!bound() && std::chrono::steady_clock::now() < deadline) {
        // Called with the lock held, so stopped must not call a function here that takes the same
        // lock.
        if (stopped && stopped()) return 0;
        shared.changed.wait_until(lock, std::min(deadline, std::chrono::steady_clock::now() + kStopCheck),
                                  bound);
    }
    return listener->phase == Listener::Phase::listening ? listener->port : 0;
}

namespace {

// The regular file at path, open for every answer to come; null when it cannot be opened.
std::shared_ptr<const platform::FileHandle> openForServing(const std::string& path) {
    // Only a regular file is served: a FIFO would block, a folder cannot be read.
    platform::OpenedFile opened = platform::openRegularFile(path);
    if (!opened.ok()) return nullptr;
    return std::make_shared<const platform::FileHandle>(std::move(opened.file));
}

}  // namespace

void setMediaFile(MediaServerState& state, std::string_view ansiPath, std::string_view nativePath,
                  std::string_view subtitlePath, bool anyOrigin) {
    // Opened here, once: the answers read these files, whatever their paths name later.
    auto video = openForServing(nativePath.empty() ? platform::nativePath(std::string(ansiPath))
                                                   : std::string(nativePath));
    auto subtitle = subtitlePath.empty() ? nullptr : openForServing(std::string(subtitlePath));
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.videoFile = std::move(video);
    shared.subtitleFile = std::move(subtitle);
    shared.ansiPath.assign(ansiPath);
    shared.nativePath.assign(nativePath);
    shared.subtitlePath.assign(subtitlePath);
    shared.anyOrigin = anyOrigin;
    ++shared.videoGeneration;
    shared.videoSentTo.clear();
    shared.videoSize = -1;
}

void setMediaServerPort(MediaServerState& state, std::uint16_t port) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    // A listener already bound keeps its port; the new one is read at the next start.
    shared.port = port;
}

void setMediaServerAddress(MediaServerState& state, std::string_view ip) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.address.assign(ip);
}

std::optional<std::string> mediaServerAddress(const MediaServerState& state) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    if (!shared.listener) return std::nullopt;
    return shared.listener->address;
}

ServedCount servedTo(const MediaServerState& state, std::string_view peerIp) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    ServedCount out;
    out.fileSize = shared.videoSize;
    if (const auto it = shared.videoSentTo.find(peerIp); it != shared.videoSentTo.end())
        out.bytes = it->second;
    return out;
}

std::string subtitleAddress(const MediaServerState& state, std::string_view host, std::uint16_t port) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    const std::string_view name = platform::pathName(shared.subtitlePath);
    return name.empty() ? std::string() : mediaAddress(host, port, name);
}

// Returns true at once when no thread is counted, and false when some remain after waitMs. A
// negative waitMs counts as 0. It only waits and asks nothing to stop.
bool waitForIdle(const MediaServerState& state, int waitMs) {
    ServerShared& shared = *state.sharedHandle();
    std::unique_lock<std::mutex> lock(shared.lock);
    return shared.changed.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                   [&] { return shared.threads == 0; });
}

}  // namespace mivuno::server
