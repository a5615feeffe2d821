#include "session/play_confirmation.h"

#include "xml/xml_text.h"

#include <algorithm>

namespace mivuno::session {

namespace {

// Whether the URI a renderer reports is the one we pushed. Some renderers (Rygel among them) hand the URI
// back still XML-escaped once ("&amp;" for "&"), so ours escaped once more also counts as ours.
bool isOurUri(const std::string& reported, const std::string& ours) {
    if (reported.empty()) return false;
    return reported == ours || reported == xml::escapeXmlText(ours);
}

}  // namespace

bool PlayConfirmation::servedEnough(const PlayPoll& poll) const {
    if (!served_ || !poll.served || poll.served->bytes == 0) return false;
    const std::uint64_t whole =
        poll.served->fileSize > 0 ? static_cast<std::uint64_t>(poll.served->fileSize) : kServedEvidence;
    return poll.served->bytes >= std::min(kServedEvidence, whole);
}

PlayVerdict PlayConfirmation::feed(const PlayPoll& poll) {
    if (verdict_ != PlayVerdict::keepPolling) return verdict_;

    if (poll.served && poll.served->bytes > 0) anyServed_ = true;
    if (poll.result.outcome == cast::CallOutcome::refused) {
        fault_ = poll.result;
        reason_ = RefusalReason::fault;
        return verdict_ = PlayVerdict::refused;
    }
    if (poll.result.ok()) {
        answeredOnce_ = true;
        const bool ours = isOurUri(poll.uri, ourUri_);
        const bool foreign = !poll.uri.empty() && !ours;
        // An advance counts only between two polls that both named our media.
        const bool advanced = ours && poll.position && lastPosition_ && *poll.position > *lastPosition_;
        lastPosition_ = ours ? poll.position : std::nullopt;
        if (servedEnough(poll)) fetched_ = true;
        if (advanced) advanced_ = true;
        if (poll.state == cast::TransportState::playing && (advanced || fetched_))
            return verdict_ = PlayVerdict::playing;
        foreignRun_ = foreign ? foreignRun_ + 1 : 0;
        if (foreignRun_ >= 2) {
            reason_ = RefusalReason::foreignUri;
            return verdict_ = PlayVerdict::refused;
        }
        if (poll.state == cast::TransportState::stopped || poll.state == cast::TransportState::noMedia) {
            if (++stoppedRun_ >= 2) {
                reason_ = RefusalReason::stopped;
                return verdict_ = PlayVerdict::refused;
            }
        } else {
            stoppedRun_ = 0;
        }
    }
    if (served_ && !anyServed_ && poll.sincePlay >= limits_.fetchLimit)
        return verdict_ = PlayVerdict::notFetched;
    if (poll.sincePlay >= limits_.limit)
        verdict_ = answeredOnce_ ? PlayVerdict::unconfirmed : PlayVerdict::noAnswer;
    return verdict_;
}

}  // namespace mivuno::session
