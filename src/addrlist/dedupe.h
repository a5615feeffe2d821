// The Remove-duplicates command: a worker that rewrites the address list with the first row of each address,
// sorted by name (see KeptRows), while the window stays responsive.
#pragma once

#include "addrlist/row_list.h"

#include <functional>
#include <memory>

namespace mivuno::addrlist {

// Rows per call of the list: small enough that no call holds the list's thread for long (a few milliseconds
// for 8192 rows), large enough that 200,000 rows take few calls.
inline constexpr int kDedupeChunkRows = 8192;

// One whole run on the calling thread: reads the rows in chunks up to the end of the list (rows the list's
// owner puts in meanwhile are read as well), keeps them with KeptRows, deletes every row and puts the kept
// rows back in chunks from index 0.
void dedupeThread(RowList& rows, int chunkRows = kDedupeChunkRows);

// Starts a run on a detached worker and returns at once. Returns false and does nothing while a run is still
// working (a second command is ignored) or when no thread can be started. onDone, when given, is called on
// the worker after the run, once a new run may start.
bool startDedupe(std::shared_ptr<RowList> rows, std::function<void()> onDone = {},
                 int chunkRows = kDedupeChunkRows);

}  // namespace mivuno::addrlist
