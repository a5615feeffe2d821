// Paste and Clear: the address edit's text from the clipboard, and back to an empty, enabled edit.
#include "app/commands.h"
#include "ui/clipboard.h"

namespace mivuno::app {

// Paste keeps the edit's state: into a disabled edit it replaces the local file's path and stays in
// local-file mode.
void paste(WindowParts& w) {
    if (std::optional<std::string> text = ui::clipboardText()) w.addressEdit.setText(*text);
}

void clear(WindowParts& w) {
    w.addressEdit.setText("");
    w.addressEdit.setEnabled(true);
    w.localFile.reset();
}

}  // namespace mivuno::app
