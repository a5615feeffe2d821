/*
 * Builds scripts as plain lists of steps and plays them back on real connections. The Script calls
 * append to steps_ and touch no socket; serveConnection walks the list once a client has been
 * accepted. One pending buffer lasts through that walk, so bytes that arrive early are kept for a
 * later reading step. Finished entries go through record() into received_, which the test reads
 * from its own thread, so both sides take lock_ and changed_ wakes a waiting test. A failed read
 * or send ends the walk early, and the result tells the listener whether to accept again.
 */
#include "scripted_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>

namespace mivuno::testkit {
namespace {

constexpr std::size_t kMaxHead = 64 * 1024;         // a request head larger than this ends the connection
constexpr std::size_t kMaxBody = 16 * 1024 * 1024;  // a Content-Length above this ends the connection

// The Content-Length of a request head (through "\r\n\r\n"): 0 without one, nullopt when it is not a number
// or above kMaxBody.
std::optional<std::size_t> contentLength(const std::string& head) {
    std::string lower = head;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    // The leading line break ties the match to the start of a header line, so "X-Content-Length:"
    // is not taken for it. The 17 added below is the length of this search text.
    const std::size_t at = lower.find("\r\ncontent-length:");
    if (at == std::string::npos) return 0;
    std::size_t i = at + 17;
    while (i < lower.size() && (lower[i] == ' ' || lower[i] == '\t')) ++i;
    std::size_t length = 0, digits = 0;
    for (; i < lower.size() && std::isdigit(static_cast<unsigned char>(lower[i])); ++i, ++digits) {
        length = length * 10 + static_cast<std::size_t>(lower[i] - '0');
        // Tested after each digit, so length stays far below overflow however many digits follow:
        // 16777216 passes, 16777217 is refused at its last digit.
        if (length > kMaxBody) return std::nullopt;
    }
    // "Content-Length: abc" and "Content-Length: -1" end here, unlike a head without the header,
    // which counts as an empty body.
    if (digits == 0) return std::nullopt;
    return length;
}

}  // namespace

Script& Script::readRequest() {
    steps_.push_back({Kind::readRequest, {}, 0});
    return *this;
}
Script& Script::send(std::string bytes) {
    steps_.push_back({Kind::send, std::move(bytes), 0});
    return *this;
}
Script& Script::answer(std::string bytes) {
    return readRequest().send(std::move(bytes));
}
// The function is kept in the step and called anew for each connection that follows this script,
// so state it holds carries over from one connection to the next.
Script& Script::respond(std::function<std::string(const std::string& request)> reply) {
    steps_.push_back({Kind::respond, {}, 0, std::move(reply)});
    return *this;
}
Script& Script::sendInPieces(const std::string& bytes, std::size_t pieceSize, int pauseMs) {
    // With a size of 0 the loop below would never advance.
    if (pieceSize == 0) pieceSize = 1;
    for (std::size_t at = 0; at < bytes.size(); at += pieceSize) {
        // The pause stands between pieces, not before the first or after the last: 10 bytes in
        // pieces of 4 become send 4, pause, send 4, pause, send 2. Empty bytes add no step at all.
        if (at > 0) pause(pauseMs);
        send(bytes.substr(at, pieceSize));
    }
    return *this;
}
Script& Script::pause(int ms) {
    steps_.push_back({Kind::pause, {}, ms});
    return *this;
}
Script& Script::close() {
    steps_.push_back({Kind::close, {}, 0});
    return *this;
}
Script& Script::silent() {
    steps_.push_back({Kind::silent, {}, 0});
    return *this;
}
Script& Script::readToEnd() {
    steps_.push_back({Kind::readToEnd, {}, 0});
    return *this;
}
Script& Script::hold() {
    steps_.push_back({Kind::hold, {}, 0});
    return *this;
}
Script& Script::stopListening() {
    steps_.push_back({Kind::stopListening, {}, 0});
    return *this;
}

std::string httpReply(const std::string& body, const std::string& headers, const std::string& status) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" + headers +
           "\r\n" + body;
}

std::uint16_t unusedLoopbackPort() {
    platform::Socket s = platform::tcpSocket();
    // Port 0 lets the system choose; the number must be read while the socket is still bound,
    // before it goes out of scope on return.
    platform::bindTo(s, "127.0.0.1", 0);
    return platform::localPort(s);
}

ScriptedServer::ScriptedServer(std::vector<Script> scripts) : ScriptedServer(std::move(scripts), Options{}) {}

ScriptedServer::ScriptedServer(std::vector<Script> scripts, Options options)
    : LoopbackListener(options.port, options.receiveBuffer, options.patienceMs),
      scripts_(std::move(scripts)),
      options_(options) {
    // serveConnection picks a script by scripts_.size() - 1, which would wrap around on an empty
    // list.
    if (scripts_.empty()) scripts_.push_back(Script().silent());
    // Comes after every member is set, because serving a connection reads scripts_ and options_
    // through a virtual call into this class.
    start();
}

ScriptedServer::~ScriptedServer() {
    // Has to happen here and not be left to the base destructor: by then scripts_ and received_
    // are gone and serveConnection no longer resolves to this class.
    stop();
}

std::vector<Received> ScriptedServer::received() {
    // The copy is made under the lock, so the caller can walk it while more entries arrive.
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

bool ScriptedServer::waitForReceived(std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                             [&] { return received_.size() >= count; });
}

void ScriptedServer::record(Received entry) {
    std::lock_guard<std::mutex> hold(lock_);
    received_.push_back(std::move(entry));
    changed_.notify_all();
}

bool ScriptedServer::readOneRequest(platform::Socket& connection, std::string& pending, int index,
                                    std::string* request) {
    char buffer[4096];
    std::size_t headEnd;
    // The search covers all of pending each time, so an empty line split across two receives is
    // still found, and a request that came along with the previous one needs no receive.
    while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
        if (pending.size() > kMaxHead || stopping_.load()) return false;
        const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
        if (!got.ok()) return false;
        pending.append(buffer, got.bytes);
    }
    // Only the head is passed on, so text in the body cannot pass for a header.
    const std::optional<std::size_t> length = contentLength(pending.substr(0, headEnd + 4));
    if (!length) return false;
    // For "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", headEnd is 34 and total is 34 + 4 +
    // 5 = 43.
    const std::size_t total = headEnd + 4 + *length;
    while (pending.size() < total) {
        if (stopping_.load()) return false;
        const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
        if (!got.ok()) return false;
        pending.append(buffer, got.bytes);
    }
    // Recorded before any answer goes out, so a client that has its reply finds its request
    // already in received(). A request cut off halfway is not recorded.
    record({index, pending.substr(0, total), false});
    if (request) *request = pending.substr(0, total);
    // Takes away this request alone; bytes of a following one stay for the next reading step.
    pending.erase(0, total);
    return true;
}

bool ScriptedServer::serveConnection(platform::Socket& connection, int index) {
    // index counts from 1. With two scripts, connection 1 gets scripts_[0], and connections 2, 3
    // and later get scripts_[1].
    const Script& script = scripts_[std::min<std::size_t>(index - 1, scripts_.size() - 1)];
    // Worked out before the first step runs, since every early return below has to hand it back
    // even when the stopListening step was not reached.
    const bool keepListening =
        std::none_of(script.steps().begin(), script.steps().end(),
                     [](const Script::Step& s) { return s.kind == Script::Kind::stopListening; });
    std::string pending;  // bytes read past the last whole request
    for (const Script::Step& step : script.steps()) {
        if (stopping_.load()) break;
        switch (step.kind) {
            case Script::Kind::readRequest:
                if (!readOneRequest(connection, pending, index)) return keepListening;
                break;
            case Script::Kind::send:
                if (!platform::sendAll(connection, step.bytes).ok()) return keepListening;
                break;
            case Script::Kind::respond: {
                std::string request;
                if (!readOneRequest(connection, pending, index, &request)) return keepListening;
                if (!platform::sendAll(connection, step.reply(request)).ok()) return keepListening;
                break;
            }
            case Script::Kind::pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case Script::Kind::close:
                return keepListening;
            case Script::Kind::silent:
                while (readOneRequest(connection, pending, index)) {
                }
                return keepListening;
            case Script::Kind::readToEnd: {
                // Starts with what an earlier readRequest took in beyond its own request. The
                // clear() below is needed because a moved-from string has unspecified contents and
                // later steps use pending again.
                Received all{index, std::move(pending), false};
                pending.clear();
                char buffer[4096];
                while (!stopping_.load()) {
                    const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
                    // Noted before the break, so a close by the client differs in the record from
                    // a time-out or an error, which leave peerClosed false.
                    if (got.status == platform::IoStatus::closed) all.peerClosed = true;
                    if (!got.ok()) break;
                    all.bytes.append(buffer, got.bytes);
                }
                // Recorded however the loop ended, even with no bytes, so a waiting test still
                // gets its entry.
                record(std::move(all));
                break;
            }
            case Script::Kind::hold: {
                std::unique_lock<std::mutex> held(lock_);
                // The wait gives lock_ back while it sleeps, so received() stays usable. Running
                // out of time is no failure: the script goes on with its next step.
                changed_.wait_for(held, std::chrono::milliseconds(options_.patienceMs),
                                  [&] { return stopping_.load(); });
                break;
            }
            // Nothing to do at this point; the step took effect through keepListening.
            case Script::Kind::stopListening:
                break;
        }
    }
    return keepListening;
}

}  // namespace mivuno::testkit
