#include "check/source_rank.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <tuple>

namespace mivuno::check {

namespace {

// Lower is better.
int verdictRank(const std::optional<CheckResult>& r) {
    if (!r) return 2;
    switch (r->verdict) {
        case Verdict::ok:
            return 0;
        case Verdict::slow:
            return 1;
        case Verdict::skipped:
            return 2;
        case Verdict::dead:
            break;
    }
    return 3;
}

// What orders sources of one verdict, each higher better.
std::tuple<std::uint64_t, std::uint64_t, std::int64_t> qualityKey(const CheckResult& r) {
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(std::max(r.width, 0)) * static_cast<std::uint64_t>(std::max(r.height, 0));
    const std::uint64_t ratio = throughputPermille(r.bytesPerSecond, r.bitrate).value_or(0);
    // A sooner first byte is better; one not known comes after every known one.
    const std::int64_t soon = r.firstByteMs < 0 ? INT64_MIN : -static_cast<std::int64_t>(r.firstByteMs);
    return {pixels, ratio, soon};
}

}  // namespace

std::optional<std::uint64_t> throughputPermille(std::uint64_t bytesPerSecond, std::uint64_t bitrate) {
    if (bytesPerSecond == 0 || bitrate == 0) return std::nullopt;
    // Bytes of 8 bits against bits; a throughput past 2^53 bytes a second is no line's, so this cannot wrap.
    const std::uint64_t bits = std::min<std::uint64_t>(bytesPerSecond, std::uint64_t{1} << 53) * 8;
    return bits / bitrate * 1000 + bits % bitrate * 1000 / bitrate;
}

Verdict speedVerdict(std::uint64_t bytes, std::uint64_t tookUs, std::uint64_t bitrate) {
    if (bytes == 0 || bitrate == 0) return Verdict::ok;
    // The microseconds the bytes play for at kKeepUpPermille of the bitrate; long double: no product wraps.
    const long double playsUs = static_cast<long double>(bytes) * 8 * 1e6L * 1000 /
                                (static_cast<long double>(bitrate) * kKeepUpPermille);
    return static_cast<long double>(tookUs) > playsUs + kLatencySlackUs ? Verdict::slow : Verdict::ok;
}

std::vector<std::size_t> rankSources(const std::vector<std::optional<CheckResult>>& lastResults) {
    std::vector<std::size_t> order(lastResults.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::optional<CheckResult>&ra = lastResults[a], &rb = lastResults[b];
        const int va = verdictRank(ra), vb = verdictRank(rb);
        if (va != vb) return va < vb;
        if (va > 1) return false;
        return qualityKey(*ra) > qualityKey(*rb);
    });
    return order;
}

std::string qualityText(const CheckResult& result) {
    if (result.verdict != Verdict::ok && result.verdict != Verdict::slow) return {};
    if (result.height <= 0 && result.bitrate == 0) return {};
    std::string text;
    if (result.height > 0) text = std::to_string(result.height) + "p";
    if (result.bytesPerSecond > 0) {
        char rate[32];
        const double b = static_cast<double>(result.bytesPerSecond);
        if (b >= 1e6) {
            std::snprintf(rate, sizeof rate, "%.1f MB/s", b / 1e6);
        } else {
            std::snprintf(rate, sizeof rate, "%.0f kB/s", b / 1e3);
        }
        text += (text.empty() ? "" : " · ") + std::string(rate);
    }
    return text;
}

}  // namespace mivuno::check
