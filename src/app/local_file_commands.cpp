// The Local command and dropped files: start the media server if it is stopped, and enter local-file mode
// with the file the user picked or the first video file dropped.
#include "app/local_file.h"
#include "app/main_window.h"
#include "ui/file_dialog.h"

namespace mivuno::app {

void MainWindow::startServerIfStopped() {
    if (!server::mediaServerStarted(mediaServer_)) server::startMediaServer(mediaServer_);
}

void MainWindow::handleLocalFile() {
    startServerIfStopped();
    chooseLocalFile();
}

void MainWindow::chooseLocalFile() {
    ui::OpenFileRequest request;
    request.filters = videoFileFilters();
    request.filterIndex = 0;
    std::optional<std::vector<ui::FilePath>> picked = ui::openFileDialog(window_, request);
    // Cancelled: nothing changes.
    if (!picked || picked->empty()) return;
    enterLocalFileMode(picked->front());
}

void MainWindow::handleDropFiles(const std::vector<ui::FilePath>& files) {
    startServerIfStopped();
    // Only other files: the edit keeps its text and its state.
    if (std::optional<std::size_t> video = firstVideoFile(files)) enterLocalFileMode(files[*video]);
}

void MainWindow::enterLocalFileMode(const ui::FilePath& file) {
    addressEdit_.setText(file.ansi);
    localFile_ = file;
    addressEdit_.setEnabled(false);
    addressEdit_.repaint();
}

}  // namespace mivuno::app
