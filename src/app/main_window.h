// The main window: its controls, its command table and the handlers behind it (commands.h), over the core's
// ports. Made, used and destroyed on the GUI thread; the ports it hands to workers carry their own calls
// there.
#pragma once

#include "app/window_parts.h"

#include <memory>
#include <string>
#include <vector>

namespace mivuno::app {

class MainWindow : public std::enable_shared_from_this<MainWindow> {
  public:
    enum class CommandResult {
        handled,   // the command table acted on it (or ignored a notification it does not use)
        passedOn,  // not in the table: left to the window system's default processing
    };
    // The list box's notification of a selection the user changed, and the tab control's.
    static constexpr int kSelectionChanged = 1;
    static constexpr int kTabSelectionChanged = -551;

    // Builds the window, hidden, with every control, the address list filled and the local address shown.
    // nullptr when the window cannot be made. GUI thread.
    static std::shared_ptr<MainWindow> create(MainWindowOptions options = {});
    ~MainWindow();
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Shows the window where it was when it last ended (the file in the configuration folder), else centred
    // on the primary screen at its smallest size.
    void show();
    const ui::Window& window() const { return parts_.window; }

    // The command table: a command from control id, with the notification code the control sent (looked at
    // only for the device list).
    CommandResult command(int id, int notification = 0);
    // A notification of the tab control; only kTabSelectionChanged is acted on.
    void notice(int code);
    // Files dropped on the window.
    void dropFiles(const std::vector<ui::FilePath>& files);
    // Files named on the command line (see openGivenFiles).
    void openFiles(const std::vector<ui::FilePath>& files);

    // What the handlers keep, for tests and tools.
    std::string currentServerAddress() const { return parts_.offer->currentAddress(); }
    // How often a push restarted the media server on another local address.
    int serverRestarts() const { return parts_.offer->restarts(); }
    server::MediaServerState& mediaServer() { return parts_.offer->mediaServer(); }
    // True while a push's worker runs (any thread).
    bool pushRunning() const { return parts_.pushing->load(); }
    const std::shared_ptr<GuiDeviceList>& devices() const { return parts_.devices; }
    const std::shared_ptr<GuiRowList>& rows() const { return parts_.rows; }
    // True from a check's start until its end has reached the window (GUI thread).
    bool checkRunning() const;
    // True while the list is being written to the user's list file (any thread).
    bool savingList() const { return parts_.saver && parts_.saver->busy(); }
    const std::vector<std::shared_ptr<discovery::DiscoveryRun>>& discoveryRuns() const { return parts_.runs; }

  private:
    explicit MainWindow(MainWindowOptions options);
    bool build();
    void makeControls();
    void findControls();
    void applyFonts();
    void connectCommands();
    void showTab(int index);
    // Places every control for a client area of width x height (anchorOf).
    void layOut(int width, int height);

    WindowParts parts_;
};

}  // namespace mivuno::app
