// A failure inside a pipeline's worker: thrown where a call of the libraries fails, caught by the run, which
// ends with its text.
#pragma once

#include "media/av_handles.h"

#include <stdexcept>
#include <string>

namespace mivuno::media {

struct MediaError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Throws the library's failure for a negative status: what the call was for, then the library's message.
inline void checkCall(int status, const char* what) {
    if (status < 0) throw MediaError(std::string(what) + ": " + errorText(status));
}

}  // namespace mivuno::media
