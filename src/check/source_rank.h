// How well a checked source plays on this line, as pure functions: whether its media comes as fast as it
// plays (an ok source that cannot keep up is slow), the order of a channel's sources best first by their last
// check results, and the words for a source's quality ("1080p · 2.1 MB/s").
#pragma once

#include "check/check_result.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::check {

// A source keeps up when its media comes at least this share of its bitrate (in thousandths): a stream's
// BANDWIDTH is its peak, and the few seconds read carry the noise of one measurement, so a source a tenth
// below its bitrate still plays; one further below stalls. The read is also given kLatencySlackUs beside
// that: a short segment's bytes take a request's latency more than their line's speed.
inline constexpr std::uint64_t kKeepUpPermille = 900;
inline constexpr std::uint64_t kLatencySlackUs = 250000;

// The media's throughput against the stream's bitrate, in thousandths (1000: exactly as fast as it plays);
// nullopt when either is not known.
std::optional<std::uint64_t> throughputPermille(std::uint64_t bytesPerSecond, std::uint64_t bitrate);

// The verdict of a source that answered as a player needs (ok), by bytes of its media that took tookUs to
// come from the first of them: slow when they took longer than the media they carry plays at
// kKeepUpPermille of its bitrate, plus kLatencySlackUs; ok otherwise (also when bitrate or bytes are not
// known).
Verdict speedVerdict(std::uint64_t bytes, std::uint64_t tookUs, std::uint64_t bitrate);

// The places of a channel's sources (lastResults[p]: source p's last check result, nullopt when it has none)
// best first: ok, then slow, then those not known (no result, or skipped), then dead. Among ok and among slow
// sources: the higher resolution (pixels; unknown lowest), then the higher throughput against the bitrate
// (unknown lowest), then the sooner first byte (unknown last). Sources alike keep their order.
std::vector<std::size_t> rankSources(const std::vector<std::optional<CheckResult>>& lastResults);

// The quality of an ok or slow source in a few words: its picture's height ("1080p"), its throughput
// ("2.1 MB/s", "350 kB/s"), and the two joined by " · "; empty when the source is not alive, or when neither
// its resolution nor its bitrate is known (a bare stream read only for its first bytes: what came says
// little of its line).
std::string qualityText(const CheckResult& result);

}  // namespace mivuno::check
