// A check of a list's channels counted per channel, as both the window and mivuno-cli list check count it:
// each source of a channel becomes a check job; a channel lives while one of its sources does, and is dead
// once every source checked of it is; the list written after a check keeps every channel that lives, with
// the sources not found dead.
#pragma once

#include "addrlist/channel.h"
#include "check/channel_check.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace mivuno::check {

// Sources of a channel by their places in it, by the caller's key of the channel (a row's identity, an
// index).
using SourcePlaces = std::vector<std::size_t>;
using PlacesByChannel = std::unordered_map<std::uint64_t, SourcePlaces>;

// A source of a channel as the check asks for it: its address and its own headers.
SourceToCheck sourceToCheck(const addrlist::Source& source);

class CheckTally {
  public:
    // knownDead: the sources known dead before this check; a source checked again leaves it.
    explicit CheckTally(PlacesByChannel knownDead = {});

    // Adds a channel under key (one key per channel) and these of its sources (places into sources; those
    // past the end are left out). False, and nothing added, when none is left to check.
    bool addChannel(std::uint64_t key, const std::vector<addrlist::Source>& sources,
                    const SourcePlaces& places);
    // The jobs of every source added, ids 0, 1, ... in the order they were added.
    std::vector<CheckJob> takeJobs() { return std::move(jobs_); }

    // Where a job's source is: its channel's key and its place in the channel.
    struct JobOf {
        std::uint64_t channel = 0;
        std::size_t place = 0;
    };
    std::optional<JobOf> jobOf(std::uint64_t job) const;

    // A channel's verdict, when one source's verdict settles it: the first source found ok gives its own;
    // once every source has one, the first slow source's, else the first dead one's, else the first skipped
    // one's. A slow source makes its channel alive (it plays, badly) at once.
    struct Settled {
        std::uint64_t channel = 0;
        CheckResult shown;
    };
    // Takes one source's verdict.
    std::optional<Settled> take(std::uint64_t job, const CheckResult& result);

    // Whether a source of the channel was found alive (ok or slow); whether every source checked of it was
    // found dead.
    bool alive(std::uint64_t channel) const;
    bool dead(std::uint64_t channel) const;
    // The places of the channel's sources (of count) that were not found dead, in order.
    SourcePlaces kept(std::uint64_t channel, std::size_t count) const;
    // The sources found dead (also those known dead before), and those of channels not found alive that
    // failed only on their TLS certificate.
    const PlacesByChannel& deadSources() const { return dead_; }
    PlacesByChannel untrustedOfNotAlive() const;
    bool anyUntrusted() const { return !untrusted_.empty(); }
    // Whether the verdicts say nothing of the channels, only that this machine has no network: no source was
    // found alive, and every dead one failed on a name lookup or on a route of ours.
    bool onlyLocalFailures() const { return okCount_ == 0 && deadCount_ > 0 && localCount_ == deadCount_; }

  private:
    struct ChannelTally {
        std::size_t checked = 0;  // sources checked
        std::size_t waiting = 0;  // of them without a verdict
        std::size_t deadCount = 0;
        bool settled = false;
        bool alive = false;
        std::unique_ptr<CheckResult> firstDead, firstSkipped, firstSlow;  // kept only when they come
    };
    struct SourceAt {
        std::uint64_t channel;
        std::size_t place;
    };
    std::unordered_map<std::uint64_t, ChannelTally> channels_;
    std::vector<SourceAt> sources_;  // by job id
    std::vector<CheckJob> jobs_;
    PlacesByChannel dead_, untrusted_;
    std::size_t okCount_ = 0, deadCount_ = 0, localCount_ = 0;  // sources' verdicts so far
};

}  // namespace mivuno::check
