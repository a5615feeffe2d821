#include "session/list_saver.h"

#include "addrlist/address_list_save.h"
#include "addrlist/list_file.h"
#include "addrlist/vector_row_list.h"

#include <limits>

namespace mivuno::session {

ListSaver::ListSaver(std::shared_ptr<platform::MessageSink> messages, std::string path)
    : messages_(std::move(messages)),
      path_(std::move(path)),
      // One list waits at most: a newer one takes its place.
      worker_(1, [this](std::vector<addrlist::Channel>& rows, const platform::StopToken&) { write(rows); }) {}

ListSaver::~ListSaver() {
    worker_.close();
    worker_.drain();
}

void ListSaver::save(addrlist::RowList& rows) {
    worker_.postReplacing(rows.readRows(0, std::numeric_limits<int>::max()),
                          [](const std::vector<addrlist::Channel>&) { return true; });
}

void ListSaver::write(std::vector<addrlist::Channel>& rows) {
    addrlist::VectorRowList list(std::move(rows));
    const auto failed =
        path_.empty() ? addrlist::saveAddressList(list) : addrlist::saveAddressList(list, path_);
    if (failed && messages_)
        messages_->showMessage(addrlist::saveFailureMessage(*failed), addrlist::kListErrorCaption);
}

}  // namespace mivuno::session
