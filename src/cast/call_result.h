// How a call to a device ended, in the one vocabulary the session, the window and the command-line tool
// share, with the plain reason a user reads beside the UPnP error codes they meet.
#pragma once

#include <string>

namespace mivuno::cast {

enum class CallOutcome {
    done,      // the device answered and took the call
    refused,   // it answered with a fault (code and text say which)
    failed,    // an HTTP error without a fault, a closed connection, a bad reply, a refused connect
    noAnswer,  // its deadline passed, or the call was stopped
};

struct CallResult {
    CallOutcome outcome = CallOutcome::failed;
    int code = 0;      // refused: the UPnP error code, 0 when the fault carries none
    std::string text;  // refused: "714 Illegal MIME-type"; failed / noAnswer: what happened (UTF-8)
    bool ok() const { return outcome == CallOutcome::done; }

    static CallResult done() { return {CallOutcome::done, 0, {}}; }
};

// What a UPnP error code means for the user, in English ("the TV does not accept this format" for 714); empty
// for a code without one.
std::string plainReason(int code);

// The fault's text with its plain reason beside it: "714 Illegal MIME-type (the TV does not accept this
// format)"; the text alone for a code without a reason, and the call's text for a result that is not refused.
std::string explained(const CallResult& result);

}  // namespace mivuno::cast
