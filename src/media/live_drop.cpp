/*
 * Starts dropping above 31 MiB of a 32 MiB limit and stops at a key frame below 16 MiB.
 */
#include "media/live_drop.h"

namespace mivuno::media {

LiveDrop::Verdict LiveDrop::next(std::size_t held, bool key) {
    Verdict verdict;
    if (!dropping_ && held + margin_ > limit_) {
        dropping_ = true;
        verdict.began = true;
    }
    if (dropping_ && key && held < limit_ / 2) dropping_ = false;
    verdict.drop = dropping_;
    return verdict;
}

}  // namespace mivuno::media
