// The address list's commands: Import and Export through the file dialogs, De-duplicate on its own worker,
// and Clear list. After an import, a de-duplication or a clear the list is saved to the user's list file.
#include "addrlist/dedupe.h"
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "app/commands.h"

namespace mivuno::app {
namespace {

// An import that ended early still put in the rows of the files before; a cancelled one changed nothing.
void saveUnlessCancelled(WindowParts& w, const addrlist::ImportResult& result) {
    if (result.end != addrlist::ImportEnd::cancelled) saveList(w);
}

}  // namespace

void importLists(WindowParts& w) {
    saveUnlessCancelled(w, addrlist::importLists(*w.rows, *w.chooser, *w.messages, &w.listHead));
}

void importListFiles(WindowParts& w, const std::vector<ui::FilePath>& files) {
    if (files.empty()) return;
    std::vector<std::string> paths;
    for (const ui::FilePath& f : files) paths.push_back(f.native);
    saveUnlessCancelled(w, addrlist::importListFiles(*w.rows, paths, *w.messages, &w.listHead));
}

void exportList(WindowParts& w) {
    addrlist::exportList(*w.rows, *w.chooser, *w.messages, w.listHead);
}

void dedupeList(WindowParts& w) {
    // A second command while a run still works is ignored by the worker. The rewritten list is saved from
    // the worker (its rows are read in one step of the GUI thread), unless the window is closing: its list
    // port then answers nothing, and an empty list would be saved over the file.
    w.dedupe->start(w.rows,
                    [rows = w.rows, saver = w.saver, closing = w.closing, head = w.listHead](bool rewritten) {
                        if (rewritten && !closing->load()) saver->save(*rows, head);
                    });
}

void clearList(WindowParts& w) {
    w.rows->deleteAll();
    w.listHead = {};
    saveList(w);
}

void saveList(WindowParts& w) {
    w.saver->save(*w.rows, w.listHead);
}

}  // namespace mivuno::app
