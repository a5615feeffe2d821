// The listener thread's loop: one thread accepts every connection, reads every request head and answers
// every request that has no body to send, watching all of its sockets with one poll. Only a GET answered with
// bytes of a file gets a thread of its own (its transfer). What this thread holds is bounded: a capped number
// of connections (the oldest dropped first when a new one would pass the cap), each for a bounded time.
#include "server/http_answer.h"
#include "server/http_request.h"
#include "server/media_server_state.h"

#include "platform/listener.h"
#include "platform/poll_set.h"
#include "platform/process_limits.h"
#include "platform/socket_io.h"
#include "platform/socket_name.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

namespace mivuno::server::detail {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// A small answer that the peer does not take within this long is given up.
constexpr milliseconds kAnswerTime{10'000};
// The loop wakes at least this often to look at its stop flag, even if the shutdown that should wake it is
// lost.
constexpr milliseconds kLongestWait{500};
// After an accept that failed for want of descriptors (or any lasting reason), accepting pauses this long so
// that the loop does not spin on a listener that stays readable.
constexpr milliseconds kAcceptPause{50};
// Connections accepted in one round at most, so that reading the heads already held keeps its turn.
constexpr int kAcceptsPerRound = 64;
// The cap on connections held by the loop, when the options give none: half the process's descriptor limit
// (the other half stays for the window, discovery, checks, transfers and files), between these bounds.
constexpr std::size_t kFewestPending = 16;
constexpr std::size_t kMostPending = 4096;

struct Pending {
    enum class Phase { reading, answering, draining };
    platform::Socket socket;
    std::string peerIp;
    Phase phase = Phase::reading;
    Clock::time_point since{};  // when the current phase began
    std::array<char, kRequestCapacity> request{};
    std::size_t size = 0;  // bytes received into request
    std::string answer;
    std::size_t sent = 0;
    bool unreadLeft = false;  // the peer sent bytes past what was read of its request
    std::size_t drained = 0;
    bool done = false;  // to be closed and removed
};

std::size_t pendingCap(const MediaServerOptions& options) {
    if (options.maxPendingHeads > 0) return options.maxPendingHeads;
    const std::optional<std::uint64_t> limit = platform::openDescriptorLimit();
    if (!limit) return kMostPending;
    return static_cast<std::size_t>(std::clamp<std::uint64_t>(*limit / 2, kFewestPending, kMostPending));
}

class RequestLoop {
  public:
    RequestLoop(const std::shared_ptr<ServerShared>& shared, const std::shared_ptr<Listener>& listener)
        : shared_(shared), listener_(listener), cap_(pendingCap(shared->options)) {}

    void run() {
        // The listening sockets: the listener's address (or every one), and 127.0.0.1 beside it.
        std::vector<platform::Socket*> listening{&listener_->socket};
        if (listener_->loopback.valid()) listening.push_back(&listener_->loopback);
        while (!listener_->stop.requested()) {
            poll_.clear();
            const bool accepting = !acceptPaused_ || Clock::now() - acceptPausedAt_ >= kAcceptPause;
            if (accepting)
                for (platform::Socket* socket : listening) poll_.add(*socket, true, false);
            for (const auto& p : pending_)
                poll_.add(p->socket, p->phase != Pending::Phase::answering,
                          p->phase == Pending::Phase::answering);
            const platform::PollSet::WaitStatus waited = poll_.wait(nextWaitMs(accepting));
            if (listener_->stop.requested()) break;
            if (waited == platform::PollSet::WaitStatus::ready) {
                // The sockets of this round in the order they were added; accepted ones come after them.
                const std::size_t first = accepting ? listening.size() : 0;
                for (std::size_t i = 0; i < pending_.size() && first + i < poll_.size(); ++i) {
                    if (poll_.readable(first + i) || poll_.writable(first + i)) serve(*pending_[i]);
                }
                for (std::size_t i = 0; i < first; ++i)
                    if (poll_.readable(i)) acceptSome(*listening[i]);
            }
            expire();
            pending_.erase(
                std::remove_if(pending_.begin(), pending_.end(), [](const auto& p) { return p->done; }),
                pending_.end());
        }
        pending_.clear();  // every connection still held is closed without an answer
    }

  private:
    milliseconds limitOf(const Pending& p) const {
        switch (p.phase) {
            case Pending::Phase::reading:
                return milliseconds(shared_->options.requestTimeoutMs);
            case Pending::Phase::answering:
                return kAnswerTime;
            case Pending::Phase::draining:
                return milliseconds(kDrainMs);
        }
        return milliseconds::zero();
    }

    // The poll's wait: until the nearest end of a phase or of the accept pause, and never longer than
    // kLongestWait.
    int nextWaitMs(bool accepting) const {
        const Clock::time_point now = Clock::now();
        Clock::time_point until = now + kLongestWait;
        if (!accepting) until = std::min(until, acceptPausedAt_ + kAcceptPause);
        for (const auto& p : pending_) until = std::min(until, p->since + limitOf(*p));
        // Rounded up: a wait of 0 before the end would only spin.
        return static_cast<int>(
            std::max(std::chrono::ceil<milliseconds>(until - now), milliseconds::zero()).count());
    }

    void expire() {
        const Clock::time_point now = Clock::now();
        for (const auto& p : pending_)
            if (!p->done && now - p->since >= limitOf(*p)) p->done = true;
    }

    void acceptSome(platform::Socket& listening) {
        for (int n = 0; n < kAcceptsPerRound; ++n) {
            if (n > 0 && platform::waitReadable(listening, 0) != platform::WaitStatus::ready) return;
            platform::AcceptedConnection accepted = platform::acceptConnection(listening);
            if (accepted.status == platform::AcceptStatus::timeout) return;
            if (accepted.status == platform::AcceptStatus::failed) {
                acceptPaused_ = true;
                acceptPausedAt_ = Clock::now();
                return;
            }
            acceptPaused_ = false;
            // Accepted sockets inherit the listener's time-outs; this loop never blocks on them, and a
            // transfer has none of its own (a paused device may leave a send blocked for minutes).
            platform::setReceiveTimeout(accepted.socket, 0);
            platform::setSendTimeout(accepted.socket, 0);
            // Full: the oldest connection makes room (a flood of heads that never end cannot lock others
            // out).
            while (!pending_.empty() && pending_.size() >= cap_) pending_.pop_front();
            auto p = std::make_unique<Pending>();
            p->socket = std::move(accepted.socket);
            p->peerIp = std::move(accepted.peerIp);
            p->since = Clock::now();
            pending_.push_back(std::move(p));
        }
    }

    void serve(Pending& p) {
        if (p.done) return;
        switch (p.phase) {
            case Pending::Phase::reading:
                return readHead(p);
            case Pending::Phase::answering:
                return sendAnswer(p);
            case Pending::Phase::draining:
                return drain(p);
        }
    }

    void readHead(Pending& p) {
        const platform::IoResult got =
            platform::receiveSome(p.socket, p.request.data() + p.size, p.request.size() - p.size);
        if (!got.ok() || got.bytes == 0) {
            p.done = true;  // the peer closed or failed before its head was complete: nothing to answer
            return;
        }
        p.size += got.bytes;
        const std::string_view text(p.request.data(), p.size);
        const RequestHead head = readRequestHead(text);
        if (head.status == ParseStatus::incomplete) return;
        p.unreadLeft = !head.ended || head.used < p.size;
        if (head.status == ParseStatus::bad) return startAnswer(p, std::string(kAnswerBadRequest));

        if (const std::string path = decodedPath(text.substr(head.targetAt, head.targetSize));
            path.rfind(kBridgePrefix, 0) == 0) {
            std::string name;
            if (std::shared_ptr<SegmentFeed> feed = segmentFeedOf(*shared_, path, name))
                return startSegmentAnswer(p, std::move(feed), std::move(name), head.head,
                                          head.version == HttpVersion::http10);
            std::string answer;
            if (!planBridgeAnswer(*shared_, head, text, path, answer))
                return startAnswer(p, std::move(answer));
            return startBridge(p, path, std::string(text.substr(0, head.used)),
                               head.version == HttpVersion::http10);
        }
        auto plan = std::make_shared<AnswerPlan>(
            planAnswer(*shared_, head, text, platform::localIpv4(p.socket), listener_->port));
        if (!plan->body) return startAnswer(p, std::move(plan->header));
        startTransfer(p, std::move(plan));
    }

    // Adds a connection to those the server's end aborts (under the shared lock), dropping the ended ones.
    void keepOpen(const std::shared_ptr<Connection>& connection) {
        auto& open = shared_->open;
        open.erase(std::remove_if(open.begin(), open.end(), [](const auto& w) { return w.expired(); }),
                   open.end());
        open.push_back(connection);
    }

    // A GET with bytes to send: it stops the transfer of the same file before it and runs on a thread of its
    // own. The connection leaves this loop.
    void startTransfer(Pending& p, std::shared_ptr<AnswerPlan> plan) {
        p.done = true;
        auto connection = std::make_shared<Connection>(std::move(p.socket), std::move(p.peerIp));
        std::shared_ptr<Connection> previous;
        {
            std::lock_guard<std::mutex> guard(shared_->lock);
            previous = std::exchange(shared_->running[static_cast<int>(plan->item)], connection);
            keepOpen(connection);
        }
        if (previous) previous->requestStop();
        auto shared = shared_;
        auto buffer = listener_->buffer;
        const bool unreadLeft = p.unreadLeft;
        bool started = startServerThread(*shared_, [shared, buffer, connection, plan, unreadLeft] {
            serveTransfer(shared, buffer, connection, plan, unreadLeft);
        });
        if (!started) connection->close();
    }

    // A bridge GET: it stops the connection that sent the same path before it and runs on a thread of its
    // own.
    void startBridge(Pending& p, const std::string& path, std::string request, bool http10) {
        p.done = true;
        auto connection = std::make_shared<Connection>(std::move(p.socket), std::move(p.peerIp));
        std::shared_ptr<Connection> previous;
        {
            std::lock_guard<std::mutex> guard(shared_->lock);
            previous = std::exchange(shared_->bridgeRunning[path], connection);
            keepOpen(connection);
        }
        if (previous) previous->requestStop();
        auto shared = shared_;
        if (!startServerThread(*shared_, [shared, connection, path, request = std::move(request), http10] {
                serveBridge(shared, connection, path, request, http10);
            }))
            connection->close();
    }

    // A segment feed's request: answered on a thread of its own (the playlist may wait for its first
    // segment, a segment is megabytes).
    void startSegmentAnswer(Pending& p, std::shared_ptr<SegmentFeed> feed, std::string name, bool headOnly,
                            bool http10) {
        p.done = true;
        auto connection = std::make_shared<Connection>(std::move(p.socket), std::move(p.peerIp));
        {
            std::lock_guard<std::mutex> guard(shared_->lock);
            keepOpen(connection);
        }
        auto shared = shared_;
        if (!startServerThread(*shared_, [shared, connection, feed = std::move(feed), name = std::move(name),
                                          headOnly, http10] {
                serveSegmentRequest(shared, connection, feed, name, headOnly, http10);
            }))
            connection->close();
    }

    void startAnswer(Pending& p, std::string answer) {
        p.answer = std::move(answer);
        p.sent = 0;
        p.phase = Pending::Phase::answering;
        p.since = Clock::now();
        sendAnswer(p);
    }

    // Sends what the socket takes now, without waiting; the rest when it has room again.
    void sendAnswer(Pending& p) {
        const platform::IoResult r =
            platform::sendAllWithin(p.socket, std::string_view(p.answer).substr(p.sent), 0);
        p.sent += r.bytes;
        if (r.status == platform::IoStatus::timeout) return;
        if (!r.ok() || !p.unreadLeft) {
            p.done = true;
            return;
        }
        platform::shutdownSending(p.socket);
        p.phase = Pending::Phase::draining;
        p.since = Clock::now();
    }

    void drain(Pending& p) {
        char sink[4096];
        const platform::IoResult got = platform::receiveSome(p.socket, sink, sizeof sink);
        p.drained += got.bytes;
        if (!got.ok() || got.bytes == 0 || p.drained >= kDrainBytes) p.done = true;
    }

    std::shared_ptr<ServerShared> shared_;
    std::shared_ptr<Listener> listener_;
    const std::size_t cap_;
    std::deque<std::unique_ptr<Pending>> pending_;  // in the order accepted: the oldest first
    platform::PollSet poll_;
    bool acceptPaused_ = false;
    Clock::time_point acceptPausedAt_{};
};

}  // namespace

void runRequestLoop(const std::shared_ptr<ServerShared>& shared, const std::shared_ptr<Listener>& listener) {
    RequestLoop loop(shared, listener);
    loop.run();
}

}  // namespace mivuno::server::detail
