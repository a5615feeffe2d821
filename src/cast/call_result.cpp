/*
 * Puts a sentence for the user beside a device's fault text, chosen by the fault's code; a code
 * outside the table adds nothing.
 */
#include "cast/call_result.h"

namespace mivuno::cast {

std::string plainReason(int code) {
    switch (code) {
        case 701:
            return "the TV cannot do this right now; it may still be loading";
        case 704:
            return "the TV cannot play this format";
        case 714:
            return "the TV does not accept this format";
        case 716:
            return "the TV cannot reach the media";
        case 718:
            return "the TV no longer knows this playback (push again)";
        default:
            return {};
    }
}

std::string explained(const CallResult& result) {
    // The code has meaning for a refusal only, so the other outcomes return before it is looked
    // up.
    if (result.outcome != CallOutcome::refused) return result.text;
    const std::string reason = plainReason(result.code);
    return reason.empty() ? result.text : result.text + " (" + reason + ")";
}

}  // namespace mivuno::cast
