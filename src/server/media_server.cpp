#include "server/media_server.h"

#include "server/media_server_state.h"

#include "platform/listener.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

namespace mivuno::server {

using detail::Connection;
using detail::Listener;
using detail::ServerShared;

namespace detail {
namespace {

// The listening socket's receive time-out: accept gives up this often and the loop looks at its stop flag
// again, so a listener ends even if the shutdown that should wake it is lost.
constexpr int kAcceptTimeoutMs = 500;

void markPhase(ServerShared& shared, Listener& listener, Listener::Phase phase) {
    std::lock_guard<std::mutex> guard(shared.lock);
    listener.phase = phase;
    shared.changed.notify_all();
}

bool setUp(ServerShared& shared, Listener& listener) {
    platform::ListeningSocket listening = platform::listenTcp("", 0, kAcceptTimeoutMs);
    if (!listening.ok()) return false;
    auto buffer = std::make_shared<TransferBuffer>(std::max<std::size_t>(shared.options.chunkSize, 1));
    if (shared.options.transfer == TransferMode::readSend && !buffer->allocate()) return false;

    std::lock_guard<std::mutex> guard(shared.lock);
    listener.socket = std::move(listening.socket);
    listener.port = listening.port;
    listener.buffer = std::move(buffer);
    listener.phase = Listener::Phase::listening;
    shared.changed.notify_all();
    return true;
}

// Gives the accepted socket to a handler of its own, after asking the transfer of the connection accepted
// before it to stop.
void handOver(const std::shared_ptr<ServerShared>& shared, const Listener& listener, platform::Socket socket,
              std::string clientIp) {
    // Accepted sockets inherit the listener's time-outs; a connection has none of its own (the request's wait
    // is bounded by the handler, and a paused device may leave a send blocked for minutes).
    platform::setReceiveTimeout(socket, 0);
    platform::setSendTimeout(socket, 0);
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(clientIp));
    std::shared_ptr<Connection> previous;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        previous = std::exchange(shared->newest, connection);
        auto& open = shared->open;
        open.erase(std::remove_if(open.begin(), open.end(), [](const auto& w) { return w.expired(); }),
                   open.end());
        open.push_back(connection);
    }
    if (previous) previous->requestStop();
    auto buffer = listener.buffer;
    bool started = startServerThread(
        *shared, [shared, buffer, connection] { serveConnection(shared, buffer, connection); });
    if (!started) connection->close();
}

}  // namespace

int mediaServerThread(std::shared_ptr<ServerShared> shared, std::shared_ptr<Listener> listener) {
    ThreadMark mark(*shared);
    platform::SocketLibrary library;
    if (!setUp(*shared, *listener)) {
        markPhase(*shared, *listener, Listener::Phase::failed);
        return 1;
    }
    {
        // A stop requested before this point shuts the socket down as soon as it is watched.
        platform::StopSignal::Watch watch(listener->stop, listener->socket);
        while (!listener->stop.requested()) {
            platform::AcceptedConnection accepted = platform::acceptConnection(listener->socket);
            if (accepted.status == platform::AcceptStatus::accepted) {
                handOver(shared, *listener, std::move(accepted.socket), std::move(accepted.peerIp));
                continue;
            }
            // A time-out or an interrupted accept is retried at once; anything else (out of descriptors, for
            // one) after a pause, so that a lasting failure does not spin.
            if (accepted.status == platform::AcceptStatus::failed && !listener->stop.requested())
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        listener->socket.close();
        listener->phase = Listener::Phase::ended;
        shared->changed.notify_all();
    }
    return 0;
}

}  // namespace detail

MediaServerState::MediaServerState(MediaServerOptions options)
    : shared_(std::make_shared<ServerShared>(options)) {}

MediaServerState::~MediaServerState() {
    shutdownMediaServer(*this);
}

int startMediaServer(MediaServerState& state) {
    const auto& shared = state.sharedHandle();
    stopMediaServer(state);
    auto listener = std::make_shared<Listener>();
    {
        std::lock_guard<std::mutex> guard(shared->lock);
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
    std::shared_ptr<Listener> listener = std::exchange(shared.listener, nullptr);
    if (!listener) return;
    listener->stop.request();
    shared.changed.wait_for(lock, std::chrono::seconds(2), [&] {
        return listener->phase == Listener::Phase::failed || listener->phase == Listener::Phase::ended;
    });
}

void shutdownMediaServer(MediaServerState& state) {
    stopMediaServer(state);
    ServerShared& shared = *state.sharedHandle();
    std::vector<std::shared_ptr<Connection>> open;
    {
        std::lock_guard<std::mutex> guard(shared.lock);
        for (const auto& w : shared.open)
            if (auto c = w.lock()) open.push_back(std::move(c));
        shared.open.clear();
        shared.newest.reset();
    }
    for (const auto& c : open) c->abort();
}

int restartMediaServer(MediaServerState& state) {
    return startMediaServer(state);
}

bool mediaServerStarted(const MediaServerState& state) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    return shared.listener != nullptr;
}

std::uint16_t mediaServerPort(const MediaServerState& state, int waitMs) {
    ServerShared& shared = *state.sharedHandle();
    std::unique_lock<std::mutex> lock(shared.lock);
    std::shared_ptr<Listener> listener = shared.listener;
    if (!listener) return 0;
    shared.changed.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                            [&] { return listener->phase != Listener::Phase::starting; });
    return listener->phase == Listener::Phase::listening ? listener->port : 0;
}

void setMediaFile(MediaServerState& state, std::string_view ansiPath, std::string_view nativePath) {
    ServerShared& shared = *state.sharedHandle();
    std::lock_guard<std::mutex> guard(shared.lock);
    shared.ansiPath.assign(ansiPath);
    shared.nativePath.assign(nativePath);
}

bool waitForIdle(const MediaServerState& state, int waitMs) {
    ServerShared& shared = *state.sharedHandle();
    std::unique_lock<std::mutex> lock(shared.lock);
    return shared.changed.wait_for(lock, std::chrono::milliseconds(std::max(waitMs, 0)),
                                   [&] { return shared.threads == 0; });
}

}  // namespace mivuno::server
