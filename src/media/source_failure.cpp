/*
 * Puts a failure into words from its kind alone, except for two kinds that carry data: httpStatus
 * is worded from its number, libraryFailed from its detail string.
 */
#include "media/source_failure.h"

namespace mivuno::media {

namespace {

// Only the four codes openFailure tells apart have a reason phrase; another number still gives a
// usable text, so 410 becomes "HTTP 410".
std::string httpStatusText(int status) {
    switch (status) {
        case 400:
            return "HTTP 400 Bad Request";
        case 401:
            return "HTTP 401 Unauthorized";
        case 403:
            return "HTTP 403 Forbidden";
        case 404:
            return "HTTP 404 Not Found";
        default:
            return "HTTP " + std::to_string(status);
    }
}

}  // namespace

std::string failureText(const SourceFailure& failure) {
    switch (failure.kind) {
        case FailureKind::none:
            return {};
        case FailureKind::stopped:
            return "stopped";
        case FailureKind::noAnswer:
            return "no answer in time";
        case FailureKind::silent:
            return "the source sent nothing for the silence limit";
        case FailureKind::notMedia:
            return "not media";
        case FailureKind::cutShort:
            return "the source ends before its media (cut short?)";
        case FailureKind::httpStatus:
            return httpStatusText(failure.httpStatus);
        // The library reports these two as a class of errors without the exact number, so there is
        // no status to print.
        case FailureKind::httpClientError:
            return "HTTP 4xx";
        case FailureKind::httpServerError:
            return "HTTP 5xx";
        case FailureKind::unsafeHeader:
            return "the User-Agent or Referer holds a control character";
        case FailureKind::outOfMemory:
            return "out of memory";
        case FailureKind::noThread:
            return "no thread for the pipeline";
        case FailureKind::tooManyVariants:
            return "too many variants";
        case FailureKind::playlistTooLarge:
            return "playlist too large";
        case FailureKind::tooManyRequests:
            return "too many requests";
        case FailureKind::playlistLoop:
            return "playlist loop";
        // With no default label, a compiler that checks enum switches can point out a kind added
        // without words.
        case FailureKind::libraryFailed:
            break;
    }
    // Whoever builds a libraryFailed must pass its text, as openFailure does with errorText: an
    // empty detail would read like no failure.
    return failure.detail;
}

}  // namespace mivuno::media
