/*
 * Runs a request and its reply over one socket, with every wait measured against a deadline fixed
 * once at the start. exchange() opens a connection if none is open, attempt() sends the request,
 * and readReply() feeds what arrives to a ReplyReader until that reports an end or the connection
 * gives out. The Outcome filled on the way decides whether the socket is kept or closed. A stop
 * makes a blocking call return early, so the code asks stopRequested() afterwards to tell a stop
 * from a failure of the peer.
 */
#include "http/exchange.h"

#include "http/header_text.h"
#include "platform/deadline.h"
#include "platform/socket_io.h"

#include <algorithm>

namespace mivuno::http {
namespace {

using Clock = std::chrono::steady_clock;
using platform::msLeft;

constexpr std::size_t kPiece = 8192;  // bytes read per receive

}  // namespace

namespace {

ConnectStatus statusOf(platform::ConnectResult result) {
    switch (result.error) {
        case platform::ConnectError::none:
            return ConnectStatus::connected;
        case platform::ConnectError::refused:
            return ConnectStatus::refused;
        case platform::ConnectError::unreachable:
            return ConnectStatus::unreachable;
        case platform::ConnectError::timedOut:
            return ConnectStatus::timedOut;
        case platform::ConnectError::other:
            break;
    }
    // Reached for ConnectError::other. noSocket and stopped are not produced here; the callers set
    // them.
    return ConnectStatus::failed;
}

}  // namespace

ConnectStatus connectWithin(platform::Socket& out, const std::string& ip, std::uint16_t port, int timeoutMs) {
    out = platform::tcpSocket();
    if (!out.valid()) return ConnectStatus::noSocket;
    const ConnectStatus status = connectSocket(out, ip, port, timeoutMs);
    // After a failure the caller gets a closed socket, never one that is half set up.
    if (status != ConnectStatus::connected) out.close();
    return status;
}

ConnectStatus connectSocket(platform::Socket& socket, const std::string& ip, std::uint16_t port,
                            int timeoutMs) {
    return statusOf(platform::connectTo(socket, ip, port, timeoutMs));
}

const char* endingName(Ending ending) {
    switch (ending) {
        case Ending::complete:
            return "complete";
        case Ending::connectFailed:
            return "connect failed";
        case Ending::sendFailed:
            return "send failed";
        case Ending::closedBeforeReply:
            return "closed before a reply";
        case Ending::closedMidReply:
            return "closed inside the reply";
        case Ending::timedOut:
            return "timed out";
        case Ending::stopped:
            return "stopped";
        case Ending::badReply:
            return "bad reply";
        case Ending::tooLarge:
            return "reply too large";
    }
    return "?";
}

std::optional<std::string_view> Reply::header(std::string_view name) const {
    if (status == 0) return std::nullopt;
    return headerValue(head, name);
}

// Opens nothing yet: the first connect() or exchange() does. stop may be null, and is not owned.
Connection::Connection(std::string ip, std::uint16_t port, platform::StopSignal* stop)
    : ip_(std::move(ip)), port_(port), stop_(stop) {}

Connection::~Connection() {
    close();
}

void Connection::close() {
    watch_.reset();  // before the socket closes, so a stop never shuts down a reused descriptor
    socket_.close();
    // The next socket starts as fresh, so a failure on it is not taken for an idle connection the
    // peer had closed.
    carried_ = false;
}

ConnectStatus Connection::connect(int timeoutMs) {
    close();
    socket_ = platform::tcpSocket();
    if (!socket_.valid()) return ConnectStatus::noSocket;
    // Watched before the stop is checked and before connecting: a stop given earlier is seen by
    // the check, a later one ends the connect.
    if (stop_) watch_.emplace(*stop_, socket_);
    const ConnectStatus status = stopRequested()
                                     ? ConnectStatus::stopped
                                     : statusOf(platform::connectTo(socket_, ip_, port_, timeoutMs));
    if (status == ConnectStatus::connected) return status;
    close();
    // A connect cut short by a stop comes back as an ordinary error, so the signal is asked again.
    return stopRequested() ? ConnectStatus::stopped : status;
}

Ending Connection::readReply(ReplyReader& reader, Deadline deadline, Outcome& out) {
    char piece[kPiece];
    while (true) {
        // Worked out anew each round, so a peer that sends a few bytes at a time cannot stretch
        // the deadline.
        const int left = msLeft(deadline);
        if (left == 0) return Ending::timedOut;
        const platform::WaitStatus wait = platform::waitReadable(socket_, left);
        // Asked before the wait's result is looked at, so a stop wins over a timeout or an error.
        if (stopRequested()) return Ending::stopped;
        if (wait == platform::WaitStatus::timeout) return Ending::timedOut;
        // A failed wait is turned into a failed receive, so both take the path below.
        const platform::IoResult got = wait == platform::WaitStatus::ready
                                           ? platform::receiveSome(socket_, piece, sizeof piece)
                                           : platform::IoResult{platform::IoStatus::error, 0};
        if (stopRequested()) return Ending::stopped;
        // out.reusable stays false on this path, so exchange() closes the socket even when the
        // reply is complete.
        if (!got.ok()) {
            // Closed, reset or failed: a reply whose end is the close is whole now.
            if (reader.finish() == ReplyStatus::complete) return Ending::complete;
            return out.received == 0 ? Ending::closedBeforeReply : Ending::closedMidReply;
        }
        out.received += got.bytes;
        const ReplyStep step = reader.feed(std::string_view(piece, got.bytes));
        if (step.status == ReplyStatus::incomplete) continue;
        // For a reply that is framed: if a piece of 100 bytes holds its last 80, step.used is 80
        // and the connection is not kept.
        if (step.status == ReplyStatus::bad) return reader.tooLarge() ? Ending::tooLarge : Ending::badReply;
        // Bytes past the reply's end: the stream cannot carry another request.
        out.reusable = step.used == got.bytes && reader.keepAlive() && platform::peerStillOpen(socket_);
        return Ending::complete;
    }
}

// Needs an open socket. Each call starts a new Outcome, so received counts this attempt alone.
Outcome Connection::attempt(std::string_view request, Deadline deadline, const ReplyLimits& limits) {
    Outcome out;
    const platform::IoResult sent = platform::sendAllWithin(socket_, request, msLeft(deadline));
    if (!sent.ok()) {
        out.ending = stopRequested() ? Ending::stopped : Ending::sendFailed;
        return out;
    }
    ReplyReader reader(limits);
    out.ending = readReply(reader, deadline, out);
    // Copied whatever the ending, so a timeout or a close midway still hands over the part that
    // was read.
    out.reply.status = reader.statusCode();
    out.reply.head = std::string(reader.head());
    out.reply.bodyCut = reader.bodyCut();
    out.reply.body = reader.takeBody();
    return out;
}

Outcome Connection::exchange(std::string_view request, const ExchangeOptions& options) {
    // A negative deadlineMs counts as 0.
    const Deadline deadline = Clock::now() + std::chrono::milliseconds(std::max(options.deadlineMs, 0));
    // With the default 3000 and 5000 ms, a first connect gets 3000 ms; one made for a resend after
    // 3500 ms gets the 1500 that are left.
    auto openNew = [&](Outcome& out) {
        const ConnectStatus c = connect(std::min(options.connectMs, msLeft(deadline)));
        if (c == ConnectStatus::connected) return true;
        out.connect = c;
        out.ending = c == ConnectStatus::stopped ? Ending::stopped : Ending::connectFailed;
        return false;
    };

    Outcome out;
    // A stop given before the call also closes a connection kept from an earlier exchange.
    if (stopRequested()) {
        out.ending = Ending::stopped;
        close();
        return out;
    }
    const bool reused = isOpen() && carried_;  // a fresh connection (made by connect()) is used as it is
    if (!isOpen() && !openNew(out)) return out;
    out = attempt(request, deadline, options.limits);
    // A timeout or a partial reply does not count: the peer may have acted on the request already,
    // and sending it again could do the work twice.
    const bool peerHadClosed =
        out.ending == Ending::sendFailed || (out.ending == Ending::closedBeforeReply && out.received == 0);
    if (reused && peerHadClosed) {
        // The peer closed the reused connection while it lay idle: the request was not taken. Once more anew.
        if (!openNew(out)) {
            // Set though nothing was sent again, to show that the first connection was lost.
            // connect() has already closed the socket.
            out.resent = true;
            return out;
        }
        out = attempt(request, deadline, options.limits);
        // Set after attempt(), whose new Outcome replaces the old one whole.
        out.resent = true;
    }
    // From here on the connection counts as reused, which allows the next exchange its one resend.
    if (out.reusable)
        carried_ = true;
    else
        close();
    return out;
}

}  // namespace mivuno::http
