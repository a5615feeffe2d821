// One HTTP exchange over a TCP connection: send a request and read its whole reply within one deadline, with
// an optional stop from another thread, and keep the connection for the next request while the peer allows.
// Results are values: the reply, how the exchange ended and whether the connection can carry the next
// request.
#pragma once

#include "http/reply_reader.h"
#include "platform/net.h"
#include "platform/stop_signal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mivuno::http {

// How a connect ended: connected; noSocket when no socket could be made; refused when the peer (or a firewall
// on the way) turned the connection down; unreachable when there is no route to it; timedOut when it did not
// answer within the time; failed for anything else (not a dotted IPv4 address, another error); stopped when
// the stop signal ended the wait.
enum class ConnectStatus { connected, noSocket, refused, unreachable, timedOut, failed, stopped };

// Makes out a new TCP socket connected to ip:port within timeoutMs (< 0: no limit).
ConnectStatus connectWithin(platform::Socket& out, const std::string& ip, std::uint16_t port, int timeoutMs);
// Connects socket (made with platform::tcpSocket, so that a caller can watch it for a stop first) to ip:port
// within timeoutMs; the socket is left to the caller to close.
ConnectStatus connectSocket(platform::Socket& socket, const std::string& ip, std::uint16_t port,
                            int timeoutMs);

enum class Ending {
    complete,           // the whole reply arrived
    connectFailed,      // no connection could be made (or no socket)
    sendFailed,         // the request could not be sent whole
    closedBeforeReply,  // the peer closed (or reset) before the first byte of a reply
    closedMidReply,     // the peer closed (or reset) inside the reply
    timedOut,           // the deadline passed first
    stopped,            // the stop signal was given
    badReply,           // the bytes are not an HTTP reply that can be framed
    tooLarge,           // the reply went past the reader's total limit
};

const char* endingName(Ending ending);  // "complete", "connect failed", ... for messages and logs

struct Reply {
    int status = 0;        // 0 while the status line and header have not been read whole
    std::string head;      // the status line and header lines, through the empty line
    std::string body;      // as far as it was read, at most the body limit; chunks joined
    bool bodyCut = false;  // body bytes past the limit were read and dropped
    std::optional<std::string_view> header(std::string_view name) const;
};

struct Outcome {
    Ending ending = Ending::connectFailed;
    Reply reply;
    ConnectStatus connect =
        ConnectStatus::connected;  // how the last connect ended, when it was connectFailed
    std::size_t received = 0;      // bytes that arrived for the reply (on the last attempt)
    bool reusable = false;         // the connection stays open for the next request
    bool resent = false;  // the reused connection had been closed by the peer; sent again on a new one
    bool complete() const { return ending == Ending::complete; }
};

struct ExchangeOptions {
    int connectMs = 3000;   // each new connection, within the deadline
    int deadlineMs = 5000;  // the whole exchange: connecting, sending, reading, and a resend
    ReplyLimits limits;
};

// A connection to one peer, used by one thread at a time. With a stop signal, the socket is watched while it
// is open, so a stop ends a connect, a send or a wait at once.
class Connection {
  public:
    Connection(std::string ip, std::uint16_t port, platform::StopSignal* stop = nullptr);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Closes any open connection and makes a new one within timeoutMs.
    ConnectStatus connect(int timeoutMs);
    bool isOpen() const { return socket_.valid(); }
    void close();

    // Sends request and reads one reply on the open connection, or on a new one when none is open. A request
    // sent on a reused connection (one that has carried a reply) that the peer has closed meanwhile - the
    // send fails, or the peer closes without a byte of reply - is sent once more on a new connection, within
    // the same deadline. Unless the outcome is reusable, the connection is closed afterwards.
    Outcome exchange(std::string_view request, const ExchangeOptions& options = {});

  private:
    using Deadline = std::chrono::steady_clock::time_point;
    Outcome attempt(std::string_view request, Deadline deadline, const ReplyLimits& limits);
    Ending readReply(ReplyReader& reader, Deadline deadline, Outcome& out);
    bool stopRequested() const { return stop_ && stop_->requested(); }

    platform::IgnoreSigpipe ignoreSigpipe_;
    std::string ip_;
    std::uint16_t port_;
    platform::StopSignal* stop_;
    platform::Socket socket_;
    std::optional<platform::StopSignal::Watch> watch_;  // lives while socket_ is open
    bool carried_ = false;                              // socket_ has carried a reply
};

}  // namespace mivuno::http
