/*
 * Maps a verdict to a string literal, so callers never free it.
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
    }
    // Reached only by a value outside the enum.
    return "dead";
}

}  // namespace mivuno::check
