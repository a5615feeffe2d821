/*
 * Runs the client's side of an RTMP handshake over a curl connection, up to the server's S0 and
 * S1. drive returns State::going whenever curl would have to wait; a later call resumes from sent_
 * and received_.
 */
#include "check/rtmp_handshake.h"

#include <algorithm>

namespace mivuno::check {

namespace {

constexpr std::size_t kRtmpC1Bytes = 1536;
constexpr unsigned char kRtmpVersion = 3;

}  // namespace

RtmpHandshake::RtmpHandshake() : hello_(1 + kRtmpC1Bytes, '\0') {
    hello_[0] = static_cast<char>(kRtmpVersion);
    // C1: time (4 bytes), zero (4 bytes), then bytes the peer echoes back; any will do.
    for (std::size_t i = 9; i < hello_.size(); ++i) hello_[i] = static_cast<char>((i * 131 + 7) & 0xFF);
}

RtmpHandshake::State RtmpHandshake::fail(Failure failure, bool transient) {
    failure_ = failure;
    transient_ = transient;
    return State::failed;
}

RtmpHandshake::State RtmpHandshake::drive(CURL* easy) {
    while (sent_ < hello_.size()) {
        std::size_t n = 0;
        CURLcode code = curl_easy_send(easy, hello_.data() + sent_, hello_.size() - sent_, &n);
        if (code == CURLE_AGAIN) return State::going;
        if (code != CURLE_OK) return fail(Failure::connectionLost, true);
        sent_ += n;
    }
    for (;;) {
        char buffer[2048];
        std::size_t n = 0;
        CURLcode code = curl_easy_recv(easy, buffer, sizeof buffer, &n);
        if (code == CURLE_AGAIN) return State::going;
        // Success with zero bytes means the peer closed. Silence until then is transient, but a
        // reply that stops short is a lasting notRtmp.
        if (code != CURLE_OK || n == 0) {
            if (received_.empty()) return fail(Failure::noReply, true);
            return fail(Failure::notRtmp, false);
        }
        const std::size_t wanted = 1 + kRtmpC1Bytes;
        // Keeps received_ within 1537 bytes: with 1000 held, 537 of a 2048-byte read are added.
        received_.append(buffer, std::min(n, wanted - std::min(received_.size(), wanted)));
        // Tested after each read, so a wrong first byte fails at once instead of waiting for the
        // full length.
        if (static_cast<unsigned char>(received_[0]) != kRtmpVersion) return fail(Failure::notRtmp, false);
        if (received_.size() >= wanted) return State::done;  // S0 and S1: the server speaks RTMP
    }
}

}  // namespace mivuno::check
