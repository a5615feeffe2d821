#include "addrlist/dedupe.h"

#include "addrlist/kept_channels.h"
#include "platform/thread.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>

namespace mivuno::addrlist {

namespace {

// Set while a run works; claimed with an exchange so that two commands never both start one.
std::atomic<bool> dedupeRunning{false};

// Frees the claim however the run ends (a failed allocation included), so that a later command can run.
struct RunClaim {
    RunClaim() = default;
    RunClaim(const RunClaim&) = delete;
    RunClaim& operator=(const RunClaim&) = delete;
    ~RunClaim() { dedupeRunning.store(false, std::memory_order_release); }
};

}  // namespace

bool dedupeThread(RowList& rows, int chunkRows) {
    chunkRows = std::max(chunkRows, 1);
    KeptChannels kept;
    bool deleted = false;
    for (int attempt = 0; attempt < kDedupeReadAttempts && !deleted; ++attempt) {
        kept.release();
        std::uint64_t revision = rows.revision();
        int next = 0;
        for (std::vector<Channel> chunk = rows.readRows(next, chunkRows); !chunk.empty();
             chunk = rows.readRows(next, chunkRows)) {
            next += static_cast<int>(chunk.size());
            for (Channel& c : chunk) kept.keep(std::move(c));
        }
        deleted = rows.deleteAllIfUnchanged(revision);
    }
    if (!deleted) return false;
    std::vector<Channel> result = kept.takeKept();
    for (std::size_t at = 0; at < result.size();) {
        std::size_t n = std::min(result.size() - at, static_cast<std::size_t>(chunkRows));
        auto from = result.begin() + static_cast<std::ptrdiff_t>(at);
        // Appended, so that rows the window puts at the top meanwhile do not split the kept rows.
        rows.insertRows(
            std::numeric_limits<int>::max(),
            std::vector<Channel>(std::make_move_iterator(from), std::make_move_iterator(from + n)));
        at += n;
    }
    return true;
}

bool startDedupe(std::shared_ptr<RowList> rows, std::function<void(bool rewritten)> onDone, int chunkRows) {
    if (!rows || dedupeRunning.exchange(true, std::memory_order_acq_rel)) return false;
    bool started = platform::startDetached([rows, onDone = std::move(onDone), chunkRows] {
        bool rewritten = false;
        {
            RunClaim claim;
            rewritten = dedupeThread(*rows, chunkRows);
        }
        if (onDone) onDone(rewritten);
    });
    if (!started) dedupeRunning.store(false, std::memory_order_release);
    return started;
}

}  // namespace mivuno::addrlist
