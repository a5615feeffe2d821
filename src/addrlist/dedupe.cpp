/*
 * Reads the whole list in chunks into DistinctChannels, deletes the rows only if the revision
 * taken before the reading still holds, then appends the result. The run writes nothing until that
 * delete succeeds, so each false return of dedupeThread leaves the rows as they were. DedupeWorker
 * puts such runs on its work queue, with running_ admitting one at a time.
 */
#include "addrlist/dedupe.h"

#include "addrlist/distinct_channels.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <limits>

namespace mivuno::addrlist {

bool dedupeThread(RowList& rows, int chunkRows) {
    chunkRows = std::max(chunkRows, 1);
    DistinctChannels distinct;
    bool deleted = false;
    for (int attempt = 0; attempt < kDedupeReadAttempts && !deleted; ++attempt) {
        distinct.clear();
        // Taken before the first row is read: a change at any later moment, even between two
        // chunks, then makes the delete below refuse.
        std::uint64_t revision = rows.revision();
        int next = 0;
        for (;;) {
            std::optional<std::vector<Channel>> chunk = rows.tryReadRows(next, chunkRows);
            if (!chunk) return false;  // the list did not answer: what was read is not all of it
            if (chunk->empty()) break;
            next += static_cast<int>(chunk->size());
            for (Channel& c : *chunk) distinct.add(std::move(c));
        }
        deleted = rows.deleteAllIfUnchanged(revision);
    }
    if (!deleted) return false;
    std::vector<Channel> result = distinct.take();
    // 40,000 channels at 16,384 a call go out as 16,384, 16,384 and 7,232; an empty result writes
    // nothing.
    for (std::size_t at = 0; at < result.size();) {
        std::size_t n = std::min(result.size() - at, static_cast<std::size_t>(chunkRows));
        auto from = result.begin() + static_cast<std::ptrdiff_t>(at);
        // Appended, so that rows the window puts at the top meanwhile do not split the distinct channels.
        rows.insertRows(
            std::numeric_limits<int>::max(),
            std::vector<Channel>(std::make_move_iterator(from), std::make_move_iterator(from + n)));
        at += n;
    }
    return true;
}

DedupeWorker::DedupeWorker()
    : worker_(1, [this](Run& run, const platform::StopToken&) {
          bool rewritten = false;
          {
              // Frees the claim however the run ends (a failed allocation included), before onDone.
              struct Claim {
                  std::atomic<bool>& running;
                  ~Claim() { running.store(false, std::memory_order_release); }
              } claim{running_};
              rewritten = dedupeThread(*run.rows, run.chunkRows);
          }
          if (run.onDone) run.onDone(rewritten);
      }) {}

DedupeWorker::~DedupeWorker() {
    worker_.close();
    worker_.drain();
}

bool DedupeWorker::start(std::shared_ptr<RowList> rows, std::function<void(bool rewritten)> onDone,
                         int chunkRows) {
    // The null test comes first, so a missing list never takes the claim.
    if (!rows || running_.exchange(true, std::memory_order_acq_rel)) return false;
    if (worker_.post({std::move(rows), std::move(onDone), chunkRows})) return true;
    // No run was queued, so no Claim will clear the flag; left set, it would refuse every later
    // start.
    running_.store(false, std::memory_order_release);
    return false;
}

}  // namespace mivuno::addrlist
