// What the channel check says about one channel: a verdict, a short detail and how long it took.
#pragma once

#include <cstdint>
#include <string>

namespace mivuno::check {

enum class Verdict { ok, dead, skipped };

struct CheckResult {
    Verdict verdict = Verdict::dead;
    // ok: "hls", "dash", "rtsp", "rtmp" or the media kind the bytes show ("mpeg-ts", "mp4" ...); dead:
    // "dns", "refused", "time-out", "http 404", "tls", "not media", "empty playlist", "redirect loop",
    // "bad address", "rtsp 404", "not rtmp" ...;
    // skipped: what kind of address was not checked ("udp", "rtp", "multicast").
    std::string detail;
    std::uint32_t ms = 0;  // from the source's first step to the end of its last one
    // dead ("tls"): only the peer's certificate failed verification (self-signed, expired, another host's);
    // the check's insecure option would have accepted it.
    bool untrustedCertificate = false;

    bool operator==(const CheckResult&) const = default;
};

// "ok", "dead", "skipped".
const char* verdictName(Verdict verdict);

}  // namespace mivuno::check
