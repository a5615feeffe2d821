#include "addrlist/list_saver.h"

#include "addrlist/address_list_save.h"
#include "addrlist/list_file.h"
#include "addrlist/vector_row_list.h"

#include <limits>

namespace mivuno::addrlist {

ListSaver::ListSaver(std::shared_ptr<platform::MessageSink> messages, std::string path)
    : messages_(std::move(messages)),
      path_(std::move(path)),
      // One list waits at most: a newer one takes its place.
      worker_(1, [this](Waiting& list, const platform::StopToken&) { write(list); }) {}

ListSaver::~ListSaver() {
    worker_.close();
    worker_.drain();
}

void ListSaver::save(RowList& rows, ListHead head) {
    // A list that did not answer (its window is ending) is not saved: the file keeps the rows it has.
    std::optional<std::vector<Channel>> all = rows.tryReadRows(0, std::numeric_limits<int>::max());
    if (!all) return;
    worker_.postReplacing(Waiting{std::move(*all), std::move(head)}, [](const Waiting&) { return true; });
}

void ListSaver::write(Waiting& waiting) {
    VectorRowList list(std::move(waiting.rows));
    const auto failed =
        path_.empty() ? saveAddressList(list, waiting.head) : saveAddressList(list, path_, waiting.head);
    if (failed && messages_) messages_->showMessage(saveFailureMessage(*failed), kListErrorCaption);
}

}  // namespace mivuno::addrlist
