/*
 * Turns the values of a check's result into the short texts shown for it. The names are fixed
 * literals picked by switches. For a dead result the detail is built from its failure's words,
 * with the code appended for some failures; for the others it is the kind as stored. Nothing here
 * keeps state.
 */
#include "check/check_result.h"

namespace mivuno::check {

const char* verdictName(Verdict verdict) {
    switch (verdict) {
        case Verdict::ok:
            return "ok";
        case Verdict::dead:
            return "dead";
        case Verdict::skipped:
            return "skipped";
        case Verdict::slow:
            return "slow";
    }
    // Reached only by a value that is none of the enumerators; it reads as dead, as a default
    // CheckResult does.
    return "dead";
}

namespace {

const char* failureWords(Failure failure) {
    switch (failure) {
        case Failure::none:
            return "";
        case Failure::dns:
            return "dns";
        case Failure::refused:
            return "refused";
        case Failure::unreachable:
            return "unreachable";
        case Failure::timeout:
            return "time-out";
        // The trailing space here, in "rtsp " and in "error " is for the number detailText
        // appends; a failure that gains or loses that space must change in its numbered test too.
        case Failure::httpStatus:
            return "http ";
        case Failure::rtspStatus:
            return "rtsp ";
        case Failure::tls:
            return "tls";
        case Failure::redirectLoop:
            return "redirect loop";
        case Failure::badAddress:
            return "bad address";
        case Failure::noReply:
            return "no reply";
        case Failure::connectionLost:
            return "connection lost";
        case Failure::badReply:
            return "bad reply";
        case Failure::otherError:
            return "error ";
        case Failure::notMedia:
            return "not media";
        case Failure::emptyPlaylist:
            return "empty playlist";
        case Failure::emptyManifest:
            return "empty manifest";
        case Failure::playlistLoop:
            return "playlist loop";
        case Failure::noKey:
            return "no key";
        case Failure::noInitSection:
            return "no init section";
        case Failure::notRtmp:
            return "not rtmp";
        case Failure::outOfMemory:
            return "out of memory";
    }
    return "";
}

}  // namespace

std::string detailText(const CheckResult& result) {
    if (result.verdict != Verdict::dead) return result.kind;
    std::string words = failureWords(result.failure);
    // Only these three give code a meaning: httpStatus with 404 becomes "http 404", while dns
    // stays "dns" whatever code holds.
    const bool numbered = result.failure == Failure::httpStatus || result.failure == Failure::rtspStatus ||
                          result.failure == Failure::otherError;
    if (numbered) words += std::to_string(result.code);
    return words;
}

}  // namespace mivuno::check
