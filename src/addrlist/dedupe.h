// The Remove-duplicates command: a worker that rewrites the address list by the rules of KeptChannels (each
// address once, the sources of one name in one channel, ordered by name), while the window stays responsive.
#pragma once

#include "addrlist/row_list.h"

#include <functional>
#include <memory>

namespace mivuno::addrlist {

// Rows per call of the list: small enough that no call holds the list's thread for long (about 10 ms
// for 16384 rows in the window), large enough that 200,000 rows take few calls.
inline constexpr int kDedupeChunkRows = 16384;

// How often a run reads the list again because it changed while it was read, before it gives up.
inline constexpr int kDedupeReadAttempts = 8;

// One whole run on the calling thread: reads every row in chunks and keeps them with KeptChannels; deletes
// every row, but only if the list has not changed since the reading began (else it reads again, so that a row
// put in or a clear meanwhile is never undone or lost); then appends the kept rows in chunks. Rows the window
// puts in while the kept rows are written stay above them. Returns false when the list kept changing and was
// left as it was.
bool dedupeThread(RowList& rows, int chunkRows = kDedupeChunkRows);

// Starts a run on a detached worker and returns at once. Returns false and does nothing while a run is still
// working (a second command is ignored) or when no thread can be started. onDone, when given, is called on
// the worker with dedupeThread's result, once a new run may start.
bool startDedupe(std::shared_ptr<RowList> rows, std::function<void(bool rewritten)> onDone = {},
                 int chunkRows = kDedupeChunkRows);

}  // namespace mivuno::addrlist
