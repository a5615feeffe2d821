// The Local command and dropped files: start the media server if it is stopped, and enter local-file mode
// with the file the user picked or the first video file dropped.
#include "app/commands.h"
#include "server/media_types.h"

namespace mivuno::app {
namespace {

void enterLocalFileMode(WindowParts& w, const ui::FilePath& file) {
    w.addressEdit.setText(file.ansi);
    w.localFile = file;
    w.addressEdit.setEnabled(false);
    w.addressEdit.repaint();
}

}  // namespace

std::optional<std::size_t> firstPushableFile(const std::vector<ui::FilePath>& files) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (server::isPushableFile(files[i].native)) return i;
    return std::nullopt;
}

std::vector<ui::FileFilter> videoFileFilters() {
    const std::string pattern = server::pushableFilePattern();
    return {{"Video Files (" + pattern + ")", pattern}, {"All Files (*.*)", "*.*"}};
}

void handleLocalFile(WindowParts& w) {
    w.offer->startIfStopped();
    ui::OpenFileRequest request;
    request.filters = videoFileFilters();
    request.filterIndex = 0;
    std::optional<std::vector<ui::FilePath>> picked = ui::openFileDialog(w.window, request);
    // Cancelled: nothing changes.
    if (!picked || picked->empty()) return;
    enterLocalFileMode(w, picked->front());
}

void handleDropFiles(WindowParts& w, const std::vector<ui::FilePath>& files) {
    w.offer->startIfStopped();
    // Only other files: the edit keeps its text and its state.
    if (std::optional<std::size_t> pushable = firstPushableFile(files))
        enterLocalFileMode(w, files[*pushable]);
}

}  // namespace mivuno::app
