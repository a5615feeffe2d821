/*
 * Writes list rows to disk off the caller's thread: save leaves a snapshot in a one-place slot,
 * and writeAll empties that slot until nothing waits. The flag writing_, changed only under the
 * lock, keeps a second writer from starting.
 */
#include "app/list_saver.h"

#include "addrlist/address_list_save.h"
#include "addrlist/list_file.h"
#include "addrlist/vector_row_list.h"
#include "platform/thread.h"

#include <limits>

namespace mivuno::app {

void ListSaver::save(addrlist::RowList& rows) {
    std::vector<addrlist::Channel> all = rows.readRows(0, std::numeric_limits<int>::max());
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_ = std::move(all);
        // The running writer clears writing_ only after finding waiting_ empty under this same
        // lock, so it is sure to pick up these rows.
        if (writing_) return;
        writing_ = true;
    }
    std::shared_ptr<ListSaver> self = shared_from_this();
    // Without a thread the rows are written here, holding the caller.
    if (!platform::startDetached([self] { self->writeAll(); })) writeAll();
}

bool ListSaver::busy() const {
    std::lock_guard<std::mutex> hold(lock_);
    return writing_;
}

void ListSaver::writeAll() {
    for (;;) {
        std::vector<addrlist::Channel> rows;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!waiting_) {
                writing_ = false;
                return;
            }
            rows = std::move(*waiting_);
            // A moved-from optional still holds a value; without the reset the loop would write
            // again and never end.
            waiting_.reset();
        }
        addrlist::VectorRowList list(std::move(rows));
        const auto failed =
            path_.empty() ? addrlist::saveAddressList(list) : addrlist::saveAddressList(list, path_);
        if (failed)
            messages_->showMessage(addrlist::saveFailureMessage(*failed), addrlist::kListErrorCaption);
    }
}

}  // namespace mivuno::app
