// What the channel check says about one channel: a verdict, what plays or why nothing does, and how long it
// took. The words shown for it (detailText) are made only where it is shown.
#pragma once

#include <cstdint>
#include <string>

namespace mivuno::check {

// slow: the source answers as a player needs, but its media comes slower than it plays (see source_rank.h);
// it counts as alive, below every ok source.
enum class Verdict { ok, dead, skipped, slow };

// Why a source is dead.
enum class Failure {
    none,            // ok or skipped
    dns,             // its host name has no address
    refused,         // the connection was refused
    unreachable,     // no way to its host
    timeout,         // no answer in time
    httpStatus,      // an HTTP status outside 2xx (code)
    rtspStatus,      // an RTSP status outside 2xx (code)
    tls,             // TLS failed (the certificate, or the handshake)
    redirectLoop,    // more redirects than a step follows
    badAddress,      // no address the check fetches (also where a playlist or redirect points)
    noReply,         // the connection closed without a reply
    connectionLost,  // the connection broke during the exchange
    badReply,        // a reply in no protocol or shape the step expects
    otherError,      // another failure of libcurl's (code: its error number)
    notMedia,        // a reply that is no playlist, manifest or media
    emptyPlaylist,   // a playlist that names nothing
    emptyManifest,   // a DASH manifest without a segment to fetch
    playlistLoop,    // more playlists than a channel follows
    noKey,           // the segments' key is shorter than a key
    noInitSection,   // the init section named is empty
    notRtmp,         // the peer does not answer the RTMP handshake
    outOfMemory,     // the check could not make what the request needs
};

struct CheckResult {
    Verdict verdict = Verdict::dead;
    Failure failure = Failure::none;
    int code = 0;  // httpStatus, rtspStatus: the status; otherError: libcurl's error number
    // ok: what plays ("hls", "dash", "rtsp", "rtmp" or the media kind the bytes show: "mpeg-ts", "mp4" ...);
    // skipped: what kind of address was not checked ("udp", "rtp", "multicast").
    std::string kind;
    std::uint32_t ms = 0;  // from the source's first request to the end of its last one
    // dead (tls): only the peer's certificate failed verification (self-signed, expired, another host's);
    // the check's insecure option would have accepted it.
    bool untrustedCertificate = false;
    // ok and slow: how the media came and what it is; -1, 0 and empty where it is not known.
    std::int32_t firstByteMs = -1;     // from the source's first request to the first byte of its media
    std::uint64_t bytesPerSecond = 0;  // the media read (about 3 s of it, or a whole shorter segment)
    std::uint64_t bitrate = 0;         // bits per second the stream plays at
    int width = 0, height = 0;         // the picture
    std::string codecs{};              // as the playlist or manifest writes them, else the decoders' names

    bool operator==(const CheckResult&) const = default;
};

// "ok", "dead", "skipped", "slow".
const char* verdictName(Verdict verdict);

// The detail shown beside a verdict: ok, slow and skipped, the kind; dead, the failure in a few words ("dns",
// "refused", "time-out", "http 404", "tls", "not media", "empty playlist", "redirect loop", "bad address",
// "rtsp 404", "not rtmp", ...).
std::string detailText(const CheckResult& result);

}  // namespace mivuno::check
