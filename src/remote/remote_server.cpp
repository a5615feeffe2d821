#include "remote/remote_server.h"

#include "remote/api_json.h"
#include "remote/request_handler.h"

#include "platform/deadline.h"
#include "platform/listener.h"
#include "platform/poll_set.h"
#include "platform/socket_io.h"
#include "platform/socket_name.h"
#include "platform/stop_signal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

namespace mivuno::remote {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

// The accept loop looks at its stop flag at least this often, even if the shutdown that should wake it is
// lost.
constexpr int kAcceptWaitMs = 500;
// An answer the peer does not take within this long is given up.
constexpr int kSendMs = 10'000;
// An event stream looks whether its peer is still there this often, and says it is alive every
// kKeepAliveRounds of these (so that a proxy or the phone does not drop a quiet stream).
constexpr milliseconds kStreamRound{1000};
constexpr int kKeepAliveRounds = 15;
// After an answer that ends the connection early (413, 400), what the peer still sends is read and dropped
// for this long at most, so that the close does not reset the connection and lose the answer.
constexpr int kDrainMs = 1000;
constexpr std::size_t kDrainBytes = 256 * 1024;

}  // namespace

std::string serverSentEvent(std::string_view name, std::string_view data) {
    std::string out = "event: ";
    out += name;
    out += "\ndata: ";
    out += data;
    out += "\n\n";
    return out;
}

struct RemoteServer::State {
    State(Backend& b, RemoteServerOptions o)
        : backend(b),
          options(std::move(o)),
          handler(b, HandlerOptions{options.token, options.mediaFolder, options.ratePerSecond,
                                    options.rateBurst}) {}

    Backend& backend;
    const RemoteServerOptions options;
    RequestHandler handler;
    platform::IgnoreSigpipe ignoreSigpipe;

    platform::StopSignal stop;
    std::vector<platform::Socket> listeners;  // set by start, closed by stop after the joins
    std::vector<std::string> addresses;
    std::uint16_t port = 0;
    std::thread acceptor;
    bool running = false;
    bool started = false;  // once: the stop signal cannot be taken back
    std::uint64_t subscription = 0;

    std::mutex lock;  // guards what follows
    std::condition_variable changed;
    std::uint64_t generation = 0;  // counts the backend's state changes
    bool stopping = false;
    std::size_t subscribers = 0;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<Connection> connections;
    std::map<std::string, std::size_t, std::less<>> perPeer;  // open connections by peer address

    void acceptLoop();
    void startConnection(platform::AcceptedConnection accepted);
    void joinEnded();  // under lock
    void serve(platform::Socket& socket, const std::string& peerIp);
    void streamEvents(platform::Socket& socket);
    static void drainAndClose(platform::Socket& socket);
};

void RemoteServer::State::acceptLoop() {
    std::vector<std::unique_ptr<platform::StopSignal::Watch>> watches;
    for (const platform::Socket& s : listeners)
        watches.push_back(std::make_unique<platform::StopSignal::Watch>(stop, s));
    platform::PollSet poll;
    while (!stop.requested()) {
        poll.clear();
        for (const platform::Socket& s : listeners) poll.add(s, true, false);
        if (poll.wait(kAcceptWaitMs) != platform::PollSet::WaitStatus::ready) continue;
        for (std::size_t i = 0; i < listeners.size() && !stop.requested(); ++i) {
            if (!poll.readable(i)) continue;
            platform::AcceptedConnection accepted = platform::acceptConnection(listeners[i]);
            if (accepted.status == platform::AcceptStatus::accepted) startConnection(std::move(accepted));
        }
    }
}

void RemoteServer::State::joinEnded() {
    for (auto it = connections.begin(); it != connections.end();) {
        if (it->ended->load()) {
            it->thread.join();
            it = connections.erase(it);
        } else {
            ++it;
        }
    }
}

void RemoteServer::State::startConnection(platform::AcceptedConnection accepted) {
    std::lock_guard<std::mutex> hold(lock);
    joinEnded();
    // Past a bound the connection is closed at once: a phone that opens too many waits and tries again.
    std::size_t& ofPeer = perPeer[accepted.peerIp];
    if (stopping || connections.size() >= options.maxConnections || ofPeer >= options.maxPerPeer) {
        if (ofPeer == 0) perPeer.erase(accepted.peerIp);
        return;
    }
    auto ended = std::make_shared<std::atomic<bool>>(false);
    auto socket = std::make_shared<platform::Socket>(std::move(accepted.socket));
    try {
        std::thread thread([this, socket, peer = accepted.peerIp, ended] {
            serve(*socket, peer);
            socket->close();
            {
                std::lock_guard<std::mutex> held(lock);
                if (--perPeer[peer] == 0) perPeer.erase(peer);
            }
            ended->store(true);
        });
        ++ofPeer;
        connections.push_back({std::move(thread), std::move(ended)});
    } catch (const std::system_error&) {
        // No thread for it: the connection closes with socket.
        if (ofPeer == 0) perPeer.erase(accepted.peerIp);
    }
}

void RemoteServer::State::drainAndClose(platform::Socket& socket) {
    platform::shutdownSending(socket);
    const Clock::time_point until = Clock::now() + milliseconds(kDrainMs);
    char buffer[4096];
    std::size_t drained = 0;
    while (drained < kDrainBytes &&
           platform::waitReadable(socket, platform::msLeft(until)) == platform::WaitStatus::ready) {
        const platform::IoResult got = platform::receiveSome(socket, buffer, sizeof buffer);
        if (!got.ok()) break;
        drained += got.bytes;
    }
}

void RemoteServer::State::serve(platform::Socket& socket, const std::string& peerIp) {
    platform::StopSignal::Watch watch(stop, socket);
    const Peer peer{peerIp, "http://" + platform::localIpv4(socket) + ":" + std::to_string(port)};
    std::string received;
    char buffer[4096];
    Clock::time_point deadline = Clock::now() + milliseconds(options.requestTimeoutMs);
    while (!stop.requested()) {
        RequestRead read = readRequest(received);
        while (read.status == RequestStatus::incomplete) {
            const platform::WaitStatus waited = platform::waitReadable(socket, platform::msLeft(deadline));
            if (stop.requested() || waited == platform::WaitStatus::error) return;
            if (waited == platform::WaitStatus::timeout) {
                // A request begun and not finished in time is told so; an idle connection just closes.
                if (!received.empty()) {
                    platform::sendAllWithin(socket, answerHead(statusAnswer(408), false, false), kSendMs);
                }
                return;
            }
            const platform::IoResult got = platform::receiveSome(socket, buffer, sizeof buffer);
            if (!got.ok()) return;
            received.append(buffer, got.bytes);
            read = readRequest(received);
        }
        if (read.status != RequestStatus::complete) {
            const int status = read.status == RequestStatus::tooLarge ? 413 : 400;
            platform::sendAllWithin(socket, answerHead(statusAnswer(status), false, false), kSendMs);
            drainAndClose(socket);
            return;
        }
        Answer answer = handler.handle(read.request, peer, Clock::now());
        if (answer.eventStream) {
            {
                std::lock_guard<std::mutex> hold(lock);
                if (subscribers >= options.maxSubscribers)
                    answer = statusAnswer(503);
                else
                    ++subscribers;
            }
            if (answer.eventStream) {
                if (platform::sendAllWithin(socket, answerHead(answer, read.request.http10, false), kSendMs)
                        .ok())
                    streamEvents(socket);
                std::lock_guard<std::mutex> hold(lock);
                --subscribers;
                return;
            }
        }
        // After a refusal or an error the connection ends: a client without the token, or one over its rate,
        // gets nothing more of it.
        const bool keepAlive = read.request.keepAlive() && answer.status < 400;
        std::string bytes = answerHead(answer, read.request.http10, keepAlive);
        bytes += answer.body;
        if (!platform::sendAllWithin(socket, bytes, kSendMs).ok() || !keepAlive) return;
        received.erase(0, read.used);
        deadline = Clock::now() + milliseconds(options.requestTimeoutMs);
    }
}

void RemoteServer::State::streamEvents(platform::Socket& socket) {
    std::uint64_t seen = 0;
    bool first = true;
    int quietRounds = 0;
    while (!stop.requested()) {
        bool changedNow = first;
        {
            std::unique_lock<std::mutex> hold(lock);
            if (!first) {
                changed.wait_for(hold, kStreamRound, [&] { return stopping || generation != seen; });
            }
            if (stopping) return;
            if (generation != seen) changedNow = true;
            seen = generation;
        }
        first = false;
        std::string text;
        if (changedNow) {
            text = serverSentEvent("state", stateJson(backend.state()));
            quietRounds = 0;
        } else if (++quietRounds >= kKeepAliveRounds) {
            text = ": keep-alive\n\n";
            quietRounds = 0;
        }
        if (!text.empty() && !platform::sendAllWithin(socket, text, kSendMs).ok()) return;
        if (!platform::peerStillOpen(socket)) return;
    }
}

RemoteServer::RemoteServer(Backend& backend, RemoteServerOptions options)
    : state_(std::make_unique<State>(backend, std::move(options))) {}

RemoteServer::~RemoteServer() {
    stop();
}

bool RemoteServer::start() {
    State& s = *state_;
    if (s.started || s.options.token.empty()) return false;
    std::uint16_t port = s.options.port;
    for (const std::string& address : s.options.addresses) {
        platform::ListeningSocket listening = platform::listenTcp(address, port, 0);
        if (!listening.ok()) continue;
        port = listening.port;
        s.listeners.push_back(std::move(listening.socket));
        s.addresses.push_back(address);
    }
    if (s.listeners.empty()) return false;
    s.port = port;
    s.subscription = s.backend.subscribe([&s] {
        std::lock_guard<std::mutex> hold(s.lock);
        ++s.generation;
        s.changed.notify_all();
    });
    s.started = true;
    s.acceptor = std::thread([&s] { s.acceptLoop(); });
    s.running = true;
    return true;
}

void RemoteServer::stop() {
    State& s = *state_;
    if (!s.running) return;
    s.running = false;
    s.stop.request();
    {
        std::lock_guard<std::mutex> hold(s.lock);
        s.stopping = true;
        s.changed.notify_all();
    }
    s.acceptor.join();
    // No connection starts after the acceptor has ended; those that run see the stop (their sockets are shut
    // down, their waits woken) and end.
    std::vector<State::Connection> connections;
    {
        std::lock_guard<std::mutex> hold(s.lock);
        connections.swap(s.connections);
    }
    for (State::Connection& c : connections) c.thread.join();
    s.backend.unsubscribe(s.subscription);
    s.listeners.clear();
}

std::uint16_t RemoteServer::port() const {
    return state_->port;
}

std::vector<std::string> RemoteServer::listening() const {
    return state_->addresses;
}

}  // namespace mivuno::remote
