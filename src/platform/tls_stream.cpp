#include "platform/tls_stream.h"

#include "platform/deadline.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>

#include <cerrno>

namespace mivuno::platform {

struct TlsStream::Parts {
    // Holds SIGPIPE ignored: OpenSSL writes with write() on the descriptor, and a peer that has gone is then
    // a failed write, not a signal.
    IgnoreSigpipe ignoreSigpipe;
    Socket socket;
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~Parts() {
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        }
        if (context) SSL_CTX_free(context);
    }
};

namespace {

// Waits until the socket is readable (or writable) or timeoutMs is over; false on the timeout.
bool waitFor(const Socket& socket, bool write, int timeoutMs) {
    pollfd p{};
    p.fd = socket.fd();
    p.events = write ? POLLOUT : POLLIN;
    return pollWithin(&p, 1, timeoutMs) > 0;
}

}  // namespace

TlsStream::TlsStream(std::unique_ptr<Parts> parts) : parts_(std::move(parts)) {}
TlsStream::~TlsStream() = default;

const Socket& TlsStream::socket() const {
    return parts_->socket;
}

std::unique_ptr<TlsStream> TlsStream::connect(const std::string& ip, std::uint16_t port, int timeoutMs,
                                              std::string& error) {
    auto parts = std::make_unique<Parts>();
    parts->socket = tcpSocket();
    if (!parts->socket.valid() || !connectTo(parts->socket, ip, port, timeoutMs)) {
        error = "cannot connect to " + ip + ":" + std::to_string(port);
        return nullptr;
    }
    // Every read and write of the handshake is bounded by the socket's own timeouts.
    setReceiveTimeout(parts->socket, timeoutMs);
    setSendTimeout(parts->socket, timeoutMs);
    parts->context = SSL_CTX_new(TLS_client_method());
    if (!parts->context) {
        error = "cannot set up TLS";
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(parts->context, TLS1_2_VERSION);
    // The receiver's certificate is self-signed: it is accepted unchecked, as by every open sender.
    SSL_CTX_set_verify(parts->context, SSL_VERIFY_NONE, nullptr);
    parts->ssl = SSL_new(parts->context);
    if (!parts->ssl || SSL_set_fd(parts->ssl, parts->socket.fd()) != 1) {
        error = "cannot set up TLS";
        return nullptr;
    }
    if (SSL_connect(parts->ssl) != 1) {
        ERR_clear_error();
        error = "TLS handshake with " + ip + ":" + std::to_string(port) + " failed";
        return nullptr;
    }
    return std::unique_ptr<TlsStream>(new TlsStream(std::move(parts)));
}

IoResult TlsStream::send(std::string_view data, int timeoutMs) {
    setSendTimeout(parts_->socket, timeoutMs > 0 ? timeoutMs : 1);
    std::size_t sent = 0;
    while (sent < data.size()) {
        std::size_t wrote = 0;
        if (SSL_write_ex(parts_->ssl, data.data() + sent, data.size() - sent, &wrote) != 1) {
            const int why = SSL_get_error(parts_->ssl, 0);
            ERR_clear_error();
            if (why == SSL_ERROR_ZERO_RETURN) return {IoStatus::closed, sent};
            if (why == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK))
                return {IoStatus::timeout, sent};
            return {why == SSL_ERROR_SYSCALL ? IoStatus::closed : IoStatus::error, sent};
        }
        sent += wrote;
    }
    return {IoStatus::ok, sent};
}

IoResult TlsStream::receive(void* buffer, std::size_t capacity, int timeoutMs) {
    if (SSL_pending(parts_->ssl) == 0 && !waitFor(parts_->socket, false, timeoutMs))
        return {IoStatus::timeout, 0};
    // A record that arrives only in part is waited for no longer than the same time.
    setReceiveTimeout(parts_->socket, timeoutMs > 0 ? timeoutMs : 1);
    std::size_t got = 0;
    if (SSL_read_ex(parts_->ssl, buffer, capacity, &got) == 1) return {IoStatus::ok, got};
    const int why = SSL_get_error(parts_->ssl, 0);
    ERR_clear_error();
    if (why == SSL_ERROR_WANT_READ) return {IoStatus::timeout, 0};
    if (why == SSL_ERROR_SYSCALL && (errno == EAGAIN || errno == EWOULDBLOCK)) return {IoStatus::timeout, 0};
    if (why == SSL_ERROR_ZERO_RETURN || why == SSL_ERROR_SYSCALL) return {IoStatus::closed, 0};
    return {IoStatus::error, 0};
}

}  // namespace mivuno::platform
