/*
 * Holds a verdict that starts as keepPolling and is settled by the first poll that gives proof, or
 * else by the time limit. The last known position and the run of stopped answers carry over
 * between calls, so polls must be fed in the order they were made.
 */
#include "cast/play_confirmation.h"

namespace mivuno::cast {

PlayVerdict PlayConfirmation::feed(const PlayPoll& poll) {
    if (verdict_ != PlayVerdict::keepPolling) return verdict_;

    if (poll.kind == PlayPoll::Kind::fault) {
        fault_ = poll.fault;
        return verdict_ = PlayVerdict::refused;
    }
    if (poll.kind == PlayPoll::Kind::answered) {
        answeredOnce_ = true;
        // Compared before the new position is stored; a first known position alone shows no
        // advance.
        const bool advanced = poll.position && lastPosition_ && *poll.position > *lastPosition_;
        if (poll.position) lastPosition_ = poll.position;
        const bool hasDuration = poll.duration && poll.duration->count() > 0;
        if (poll.state == "PLAYING" && (advanced || hasDuration)) return verdict_ = PlayVerdict::playing;
        if (poll.state == "STOPPED" || poll.state == "NO_MEDIA_PRESENT") {
            if (++stoppedRun_ >= 2) return verdict_ = PlayVerdict::refused;
        } else {
            stoppedRun_ = 0;
        }
    }
    if (poll.sincePlay >= limit_) verdict_ = answeredOnce_ ? PlayVerdict::unconfirmed : PlayVerdict::noAnswer;
    return verdict_;
}

}  // namespace mivuno::cast
