// Whether a pushed media plays, decided from the polls that follow an accepted Play: fed one poll at a time,
// it says playing, refused, keep polling, not fetched, unconfirmed (time ran out) or no answer (time ran out
// and no poll was ever answered). Pure: the caller polls, keeps the clock and acts on the verdict.
//
// Playing needs evidence beside PLAYING, since renderers report PLAYING for media they cannot fetch and keep
// the previous media's duration after a stop:
// (a) the position advanced between two answered polls while the device named our media as its current URI;
// (b) for media we serve, our media server has sent the device at least kServedEvidence bytes of it (or all
//     of it when it is smaller) since Play.
// A duration is never evidence. A device that names another URI than ours on two answered polls in a row has
// not taken our media: refused.
#pragma once

#include "cast/call_result.h"
#include "cast/transport_state.h"
#include "server/media_server.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mivuno::session {

inline constexpr std::uint64_t kServedEvidence = 256 * 1024;

struct PlayPoll {
    cast::CallResult result;  // done when the transport state and the position were read
    cast::TransportState state = cast::TransportState::unknown;
    std::optional<std::chrono::milliseconds> position;
    std::optional<std::chrono::milliseconds> duration;  // shown to the user; never evidence
    std::string uri;                                    // the device's current URI (empty when it names none)
    std::optional<server::ServedCount> served;  // media we serve: what the server sent the device since Play
    std::chrono::milliseconds sincePlay{0};     // when the poll ended, counted from the accepted Play
};

enum class PlayVerdict {
    keepPolling,
    playing,
    refused,      // a fault, STOPPED / NO_MEDIA_PRESENT twice, or another URI than ours twice
    notFetched,   // media we serve, and the device fetched none of it within the fetch limit
    unconfirmed,  // the time ran out, answered at least once
    noAnswer,     // the time ran out and no poll was answered
};

// Why a refused verdict refused.
enum class RefusalReason { none, fault, stopped, foreignUri };

struct ConfirmLimits {
    static constexpr std::chrono::milliseconds kDefaultLimit{15000};
    static constexpr std::chrono::milliseconds kDefaultFetchLimit{5000};
    std::chrono::milliseconds limit = kDefaultLimit;            // counted from the accepted Play
    std::chrono::milliseconds fetchLimit = kDefaultFetchLimit;  // media we serve: its first byte by then
};

class PlayConfirmation {
  public:
    // ourUri: the address pushed. served: we serve the media (polls carry the served count).
    PlayConfirmation(std::string ourUri, bool served, ConfirmLimits limits = {})
        : ourUri_(std::move(ourUri)), served_(served), limits_(limits) {}

    // The verdict after this poll. A poll is judged before the clock: one that proves playing or refused
    // counts even if it ended after the limit. Once the verdict is other than keepPolling it stays. Polls
    // without an answer neither count towards nor break a run of answered ones.
    PlayVerdict feed(const PlayPoll& poll);

    PlayVerdict verdict() const { return verdict_; }
    RefusalReason reason() const { return reason_; }
    const cast::CallResult& fault() const { return fault_; }  // the fault that refused, when there was one
    bool advanced() const { return advanced_; }               // evidence (a) held
    bool fetched() const { return fetched_; }                 // evidence (b) held
    bool anyServed() const { return anyServed_; }             // our server sent the device a byte of it
    // Waits for evidence until at least `until` after Play, the fetch limit too (a television asking its user
    // to allow this device fetches nothing meanwhile).
    void waitUntil(std::chrono::milliseconds until) {
        limits_.limit = std::max(limits_.limit, until);
        limits_.fetchLimit = std::max(limits_.fetchLimit, until);
    }

  private:
    bool servedEnough(const PlayPoll& poll) const;

    std::string ourUri_;
    bool served_;
    ConfirmLimits limits_;
    PlayVerdict verdict_ = PlayVerdict::keepPolling;
    RefusalReason reason_ = RefusalReason::none;
    cast::CallResult fault_;
    bool answeredOnce_ = false;
    bool anyServed_ = false;
    bool advanced_ = false;
    bool fetched_ = false;
    int stoppedRun_ = 0;
    int foreignRun_ = 0;
    std::optional<std::chrono::milliseconds> lastPosition_;
};

}  // namespace mivuno::session
