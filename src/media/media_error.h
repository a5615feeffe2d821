// A failure inside a pipeline's worker: thrown where a call of the libraries fails, caught by the run, which
// ends with its kind.
#pragma once

#include "media/av_handles.h"
#include "media/source_failure.h"

#include <exception>
#include <string>
#include <utility>

namespace mivuno::media {

struct MediaError : std::exception {
    explicit MediaError(SourceFailure why) : failure(std::move(why)) {}
    // A library call that failed: what it was for, then the library's message.
    explicit MediaError(std::string what) : failure{FailureKind::libraryFailed, 0, std::move(what)} {}
    const char* what() const noexcept override { return failure.detail.c_str(); }
    SourceFailure failure;
};

// Throws the library's failure for a negative status.
inline void checkCall(int status, const char* what) {
    if (status < 0) throw MediaError(std::string(what) + ": " + errorText(status));
}

}  // namespace mivuno::media
