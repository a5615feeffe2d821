/*
 * Counts the verdicts of single sources into one verdict per channel. addChannel turns the picked
 * sources into jobs whose ids index sources_, so take can find the channel and place of each
 * verdict as it comes, in whatever order. The dead places gathered on the way, together with those
 * known before, decide what kept leaves in a list.
 */
#include "check/check_tally.h"

#include <algorithm>

namespace mivuno::check {

SourceToCheck sourceToCheck(const addrlist::Source& source) {
    SourceToCheck what{source.address, {}};
    for (const addrlist::Header& h : source.headers) what.headers.push_back({h.name, h.value});
    return what;
}

CheckTally::CheckTally(PlacesByChannel knownDead) : dead_(std::move(knownDead)) {}

bool CheckTally::addChannel(std::uint64_t key, const std::vector<addrlist::Source>& sources,
                            const SourcePlaces& places) {
    SourcePlaces picked;
    for (std::size_t p : places)
        if (p < sources.size()) picked.push_back(p);
    if (picked.empty()) return false;
    // Places checked again lose their old dead mark, so a source that now answers is kept and one
    // that fails again is not listed twice. The entry stays even when its list becomes empty.
    if (auto known = dead_.find(key); known != dead_.end()) {
        std::erase_if(known->second, [&](std::size_t p) {
            return std::find(picked.begin(), picked.end(), p) != picked.end();
        });
    }
    ChannelTally& c = channels_[key];
    c.checked = c.waiting = picked.size();
    for (std::size_t p : picked) {
        // The id is the size of sources_ before the push below, so both steps must stay in this
        // order. Ids go on rising after takeJobs, as sources_ is not emptied.
        jobs_.emplace_back(sources_.size(), sourceToCheck(sources[p]));
        sources_.push_back({key, p});
    }
    return true;
}

std::optional<CheckTally::JobOf> CheckTally::jobOf(std::uint64_t job) const {
    if (job >= sources_.size()) return std::nullopt;
    return JobOf{sources_[job].channel, sources_[job].place};
}

std::optional<CheckTally::Settled> CheckTally::take(std::uint64_t job, const CheckResult& r) {
    if (job >= sources_.size()) return std::nullopt;
    const SourceAt at = sources_[job];
    ChannelTally& c = channels_[at.channel];
    if (c.waiting > 0) --c.waiting;
    if (r.verdict == Verdict::ok || r.verdict == Verdict::slow) ++okCount_;
    // Slow makes the channel alive but does not settle it, since an ok source may still come:
    // slow, dead, ok shows the ok one, slow, dead shows the slow one.
    if (r.verdict == Verdict::slow) {
        c.alive = true;
        if (!c.firstSlow) c.firstSlow = std::make_unique<CheckResult>(r);
    }
    if (r.verdict == Verdict::dead) {
        ++deadCount_;
        if (r.failure == Failure::dns || r.failure == Failure::unreachable) ++localCount_;
        ++c.deadCount;
        dead_[at.channel].push_back(at.place);
        if (r.untrustedCertificate) untrusted_[at.channel].push_back(at.place);
        if (!c.firstDead) c.firstDead = std::make_unique<CheckResult>(r);
    }
    if (r.verdict == Verdict::skipped && !c.firstSkipped) c.firstSkipped = std::make_unique<CheckResult>(r);
    // Tested only after the counting above, so verdicts that come after the channel settled still
    // reach the totals and the dead places.
    if (c.settled) return std::nullopt;
    if (r.verdict == Verdict::ok) {
        c.alive = c.settled = true;
        return Settled{at.channel, r};
    }
    if (c.waiting > 0) return std::nullopt;
    c.settled = true;
    const CheckResult* shown = c.firstSlow      ? c.firstSlow.get()
                               : c.firstDead    ? c.firstDead.get()
                               : c.firstSkipped ? c.firstSkipped.get()
                                                : &r;
    return Settled{at.channel, *shown};
}

bool CheckTally::alive(std::uint64_t channel) const {
    const auto found = channels_.find(channel);
    return found != channels_.end() && found->second.alive;
}

bool CheckTally::dead(std::uint64_t channel) const {
    const auto found = channels_.find(channel);
    // A skipped source counts as checked but not dead: two dead and one skipped give 2 of 3, so
    // the channel is neither dead nor alive.
    return found != channels_.end() && found->second.checked > 0 &&
           found->second.deadCount == found->second.checked;
}

SourcePlaces CheckTally::kept(std::uint64_t channel, std::size_t count) const {
    const auto found = dead_.find(channel);
    SourcePlaces places;
    // Places never checked are kept too. With count 4 and places 2 and 0 dead, the result is 1, 3.
    for (std::size_t p = 0; p < count; ++p) {
        if (found == dead_.end() ||
            std::find(found->second.begin(), found->second.end(), p) == found->second.end())
            places.push_back(p);
    }
    return places;
}

PlacesByChannel CheckTally::untrustedOfNotAlive() const {
    PlacesByChannel again = untrusted_;
    // Works on a copy, and a channel still waiting for a live source counts as not alive, so the
    // answer is final only once every verdict is in.
    std::erase_if(again, [&](const auto& entry) { return alive(entry.first); });
    return again;
}

}  // namespace mivuno::check
