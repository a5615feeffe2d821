// The Remove-duplicates command: a worker that rewrites the address list by the rules of DistinctChannels
// (each address once, the sources of one name in one channel, ordered by name), while the window stays
// responsive.
#pragma once

#include "addrlist/row_list.h"

#include "platform/work_queue.h"

#include <atomic>
#include <functional>
#include <memory>

namespace mivuno::addrlist {

// Rows per call of the list: small enough that no call holds the list's thread for long (about 10 ms
// for 16384 rows in the window), large enough that 200,000 rows take few calls.
inline constexpr int kDedupeChunkRows = 16384;

// How often a run reads the list again because it changed while it was read, before it gives up.
inline constexpr int kDedupeReadAttempts = 8;

// One whole run on the calling thread: reads every row in chunks and adds them to DistinctChannels;
// deletes every row, but only if the list has not changed since the reading began (else it reads again, so
// that a row put in or a clear meanwhile is never undone or lost); then appends the distinct channels in
// chunks. Rows the window puts in while those are written stay above them. Returns false when the list kept
// changing, or did not answer a read, and was left as it was.
bool dedupeThread(RowList& rows, int chunkRows = kDedupeChunkRows);

// The worker that runs dedupeThread, one run at a time, while the window stays responsive. Its owner's end
// joins it: a run still going finishes first (a window's list port answers at once once the window is gone,
// so the run then ends in moments, leaving the list as it was).
class DedupeWorker {
  public:
    DedupeWorker();
    DedupeWorker(const DedupeWorker&) = delete;
    DedupeWorker& operator=(const DedupeWorker&) = delete;
    ~DedupeWorker();

    // Starts a run on the worker and returns at once. Returns false and does nothing while a run is still
    // working (a second command is ignored). onDone, when given, is called on the worker with
    // dedupeThread's result, once a new run may start.
    bool start(std::shared_ptr<RowList> rows, std::function<void(bool rewritten)> onDone = {},
               int chunkRows = kDedupeChunkRows);

  private:
    struct Run {
        std::shared_ptr<RowList> rows;
        std::function<void(bool)> onDone;
        int chunkRows = kDedupeChunkRows;
    };
    // Set while a run works; claimed with an exchange so that two commands never both start one.
    std::atomic<bool> running_{false};
    platform::WorkQueue<Run> worker_;  // last: its handler uses the member above
};

}  // namespace mivuno::addrlist
