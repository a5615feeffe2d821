// Why a source could not be read or a pipeline ended early, as a kind (with the HTTP status or the library's
// own message where the kind needs one). The media code decides on kinds only; failureText gives the words
// the command-line tool and the window print for each.
#pragma once

#include <string>
#include <utility>

namespace mivuno::media {

enum class FailureKind {
    none,
    stopped,          // stop() or the owner's stop flag
    noAnswer,         // the source did not answer within the deadline
    silent,           // a running source sent nothing for the silence limit
    notMedia,         // no container or no audio or video stream was found
    cutShort,         // the source ended before its media began
    httpStatus,       // the server answered 400, 401, 403 or 404 (httpStatus holds which)
    httpClientError,  // another 4xx status
    httpServerError,  // a 5xx status
    unsafeHeader,     // the User-Agent or Referer holds a control character: nothing was sent
    outOfMemory,
    noThread,       // no thread could be started for the pipeline
    libraryFailed,  // a call of the FFmpeg libraries failed (detail: which, and the library's message)
    // A bound of the fetch guard was passed (media/fetch_guard.h): what the source holds is never read whole.
    tooManyVariants,   // a master playlist lists more variants than kMaxVariants
    playlistTooLarge,  // a playlist passes kMaxPlaylistBytes (or all of them kMaxPlaylistBytesBeforeMedia)
    tooManyRequests,   // more than kMaxRequests requests before a packet of media
    playlistLoop,      // masters name masters more than kMaxMasterPlaylists deep (a playlist naming itself)
};

struct SourceFailure {
    SourceFailure() = default;
    SourceFailure(FailureKind what, int status = 0, std::string text = {})
        : kind(what), httpStatus(status), detail(std::move(text)) {}

    FailureKind kind = FailureKind::none;
    int httpStatus = 0;  // of httpStatus
    std::string detail;  // of libraryFailed

    bool failed() const { return kind != FailureKind::none; }
    friend bool operator==(const SourceFailure&, const SourceFailure&) = default;
};

// The words printed for a failure: "no answer in time", "HTTP 404 Not Found", "not media", ...; empty for
// none.
std::string failureText(const SourceFailure& failure);

}  // namespace mivuno::media
