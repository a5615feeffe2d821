/*
 * Plays the other end of a connection for tests, either as an HTTP renderer that answers requests
 * with a canned SOAP reply or as a receiver that collects bytes or leaves them unread.
 * serveConnection handles one connection and logs what it gets in received_, which tests copy out
 * through received(); lock_ guards that log. The renderer cuts its input into whole requests with
 * requestLength and, unless its RendererBehaviour withholds the answer, sends what rendererReply
 * builds.
 */
#include "fake_peers.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <mutex>
#include <thread>

namespace mivuno::upnp::testing {
namespace {

using platform::Socket;

constexpr int kPeerTimeoutMs = 3000;  // no fake waits longer than this for bytes that do not come

// Length of the first whole request in buffer (header and Content-Length body), or 0 when it is not all
// there.
std::size_t requestLength(const std::string& buffer) {
    const std::size_t end = buffer.find("\r\n\r\n");
    if (end == std::string::npos) return 0;
    std::string head = buffer.substr(0, end);
    std::transform(head.begin(), head.end(), head.begin(), [](unsigned char c) { return std::tolower(c); });
    std::size_t length = 0;
    // The line break in the search key keeps a longer header name with the same ending from
    // matching. Key and colon are 17 characters, and stoul skips blanks after them. Without this
    // header the body counts as empty.
    const std::size_t at = head.find("\r\ncontent-length:");
    if (at != std::string::npos) length = std::stoul(head.substr(at + 17));
    const std::size_t total = end + 4 + length;
    return buffer.size() >= total ? total : 0;
}

constexpr std::string_view kReplyBody =
    "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
    "<u:Response xmlns:u=\"urn:schemas-upnp-org:service:AVTransport:1\"></u:Response></s:Body></s:Envelope>";

std::string replyHeader(const RendererBehaviour& b, std::size_t bodySize) {
    std::string h = "HTTP/1.1 200 OK\r\n";
    if (b.chunked)
        h += "TRANSFER-ENCODING: chunked\r\n";
    else
        h += "CONTENT-LENGTH: " + std::to_string(bodySize) + "\r\n";
    h += "CONTENT-TYPE: text/xml; charset=\"utf-8\"\r\n";
    if (b.sayClose) h += "CONNECTION: close\r\n";
    h += "SERVER: Linux/6.1, UPnP/1.0, fake/1.0\r\n\r\n";
    return h;
}

std::string chunkedBody(std::string_view body) {
    std::string out;
    // Chunk sizes are hexadecimal: a body of 250 bytes goes out as chunks of 64, 64 and 32, then
    // the closing chunk of size 0.
    for (std::size_t at = 0; at < body.size(); at += 100) {
        const std::string_view part = body.substr(at, 100);
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", part.size());
        out.append(size).append(part).append("\r\n");
    }
    return out + "0\r\n\r\n";
}

void sendPieces(Socket& connection, const RendererBehaviour& b) {
    const std::string reply = rendererReply(b);
    if (!b.splitReply) {
        platform::sendAll(connection, reply);
        return;
    }
    // The pause after the header makes it likely that the client reads header and body separately.
    const std::size_t headEnd = reply.find("\r\n\r\n") + 4;
    platform::sendAll(connection, std::string_view(reply).substr(0, headEnd));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    platform::sendAll(connection, std::string_view(reply).substr(headEnd));
}

}  // namespace

std::string rendererReply(const RendererBehaviour& b) {
    std::string body(kReplyBody);
    if (b.replySize > 0) {
        // Pad the body with blanks between elements so that the whole reply has exactly replySize bytes.
        std::size_t pad = 0;
        while (replyHeader(b, body.size() + pad).size() + body.size() + pad < b.replySize) ++pad;
        // Blanks inside Body keep the XML well-formed. A replySize below the natural size leaves
        // pad at 0 and the body unchanged.
        body.insert(body.find("</s:Body>"), pad, ' ');
    }
    if (b.chunked) return replyHeader(b, 0) + chunkedBody(body);
    return replyHeader(b, body.size()) + body;
}

LoopbackPeer::LoopbackPeer(int receiveBuffer) : LoopbackListener(0, receiveBuffer, kPeerTimeoutMs) {}

std::vector<Received> LoopbackPeer::received() {
    std::lock_guard<std::mutex> hold(lock_);
    return received_;
}

FakeRenderer::FakeRenderer(RendererBehaviour behaviour) : behaviour_(behaviour) {
    start();
}

bool FakeRenderer::serveConnection(Socket& connection, int index) {
    std::string pending;
    char buffer[4096];
    while (!stopping_.load()) {
        const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
        if (!got.ok()) break;
        pending.append(buffer, got.bytes);
        // One read may hold part of a request or several, so whole ones are taken off the front
        // and the rest waits in pending for more bytes.
        for (std::size_t n = requestLength(pending); n > 0; n = requestLength(pending)) {
            bool first;
            {
                std::lock_guard<std::mutex> hold(lock_);
                received_.push_back({index, pending.substr(0, n)});
                // True just for the first request over all connections, as they share received_.
                first = received_.size() == 1;
            }
            pending.erase(0, n);
            if (!behaviour_.answer) continue;
            // Ends the connection with the first request logged but unanswered; with answer off,
            // the line above keeps it open instead.
            if (first && !behaviour_.answerStop) return !behaviour_.acceptOnce;
            sendPieces(connection, behaviour_);
            // A closing delay takes precedence over keepOpen: the connection ends after one reply.
            if (behaviour_.closeAfterMs > 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(behaviour_.closeAfterMs));
                return !behaviour_.acceptOnce;
            }
            if (!behaviour_.keepOpen || behaviour_.sayClose) return !behaviour_.acceptOnce;
        }
    }
    return !behaviour_.acceptOnce;
}

// A receiver that never reads asks for a small 4096-byte receive buffer, so a sender gets stuck
// sooner.
FakeReceiver::FakeReceiver(bool readBytes) : LoopbackPeer(readBytes ? 0 : 4096), readBytes_(readBytes) {
    start();
}

bool FakeReceiver::sawHalfClose() {
    std::lock_guard<std::mutex> hold(lock_);
    return sawHalfClose_;
}

bool FakeReceiver::serveConnection(Socket& connection, int index) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Logged before any byte arrives, so a silent connection shows up too; bytes read later
        // are added to this entry.
        received_.push_back({index, {}});
    }
    char buffer[4096];
    // A receiver that never reads just holds the connection until the test stops it.
    while (!stopping_.load()) {
        if (!readBytes_) {
            std::unique_lock<std::mutex> held(lock_);
            changed_.wait(held, [&] { return stopping_.load(); });
            continue;
        }
        const platform::IoResult got = platform::receiveSome(connection, buffer, sizeof buffer);
        std::lock_guard<std::mutex> hold(lock_);
        // Noted before the next check, which leaves the loop for a closed connection as for any
        // other failed read.
        if (got.status == platform::IoStatus::closed) sawHalfClose_ = true;
        if (!got.ok()) break;
        received_.back().bytes.append(buffer, got.bytes);
    }
    return true;
}

}  // namespace mivuno::upnp::testing
