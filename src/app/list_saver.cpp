#include "app/list_saver.h"

#include "addrlist/list_file.h"
#include "addrlist/vector_row_list.h"
#include "platform/thread.h"

#include <limits>

// MERGE: saveAddressList and the user's list file come with the list file's saving in src/addrlist.
#if __has_include("addrlist/address_list_save.h")
#include "addrlist/address_list_save.h"
#define MIVUNO_HAVE_LIST_SAVE 1
#endif

namespace mivuno::app {

void ListSaver::save(addrlist::RowList& rows) {
    std::vector<addrlist::ListRow> all = rows.readRows(0, std::numeric_limits<int>::max());
    {
        std::lock_guard<std::mutex> hold(lock_);
        waiting_ = std::move(all);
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
        std::vector<addrlist::ListRow> rows;
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (!waiting_) {
                writing_ = false;
                return;
            }
            rows = std::move(*waiting_);
            waiting_.reset();
        }
        addrlist::VectorRowList list(std::move(rows));
#ifdef MIVUNO_HAVE_LIST_SAVE
        const auto failed =
            path_.empty() ? addrlist::saveAddressList(list) : addrlist::saveAddressList(list, path_);
        if (failed)
            messages_->showMessage(addrlist::saveFailureMessage(*failed), addrlist::kListErrorCaption);
#else
        (void)list;
#endif
    }
}

}  // namespace mivuno::app
