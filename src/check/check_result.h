// What the channel check says about one channel: a verdict, a short detail and how long it took.
#pragma once

#include <cstdint>
#include <string>

namespace mivuno::check {

enum class Verdict { ok, dead, skipped };

struct CheckResult {
    Verdict verdict = Verdict::dead;
    // ok: "hls", "tcp" or the media kind the bytes show ("mpeg-ts", "mp4" ...); dead: "dns", "refused",
    // "time-out", "http 404", "tls", "not media", "empty playlist", "redirect loop", "bad address" ...;
    // skipped: what kind of address was not checked ("udp", "rtp", "multicast").
    std::string detail;
    std::uint32_t ms = 0;  // from the channel's first step to its verdict

    bool operator==(const CheckResult&) const = default;
};

// "ok", "dead", "skipped".
const char* verdictName(Verdict verdict);

}  // namespace mivuno::check
