// The address list's commands: Import and Export through the file dialogs, De-duplicate on its own worker,
// and Clear list (the list file is not touched).
#include "addrlist/dedupe.h"
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "app/commands.h"

namespace mivuno::app {

void importLists(WindowParts& w) {
    addrlist::importLists(*w.rows, *w.chooser, *w.messages);
}

void exportList(WindowParts& w) {
    addrlist::exportList(*w.rows, *w.chooser, *w.messages);
}

void dedupeList(WindowParts& w) {
    // A second command while a run still works is ignored by startDedupe.
    addrlist::startDedupe(w.rows);
}

void clearList(WindowParts& w) {
    w.rows->deleteAll();
}

}  // namespace mivuno::app
