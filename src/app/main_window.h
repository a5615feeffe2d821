// The main window: its controls, its command table and the handlers behind it (search, device selection,
// push, local file, drops, paste, clear), over the core's ports. Made, used and destroyed on the GUI thread;
// the ports it hands to workers carry their own calls there.
#pragma once

#include "app/cast_port.h"
#include "app/gui_ports.h"
#include "discovery/discovery_run.h"
#include "server/local_addresses.h"
#include "server/media_server.h"
#include "ui/button.h"
#include "ui/edit.h"
#include "ui/file_path.h"
#include "ui/fonts.h"
#include "ui/icon.h"
#include "ui/static_controls.h"
#include "ui/tab_control.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mivuno::app {

struct MainWindowOptions {
    discovery::DiscoveryOptions discovery;
    std::shared_ptr<CastPort> cast;  // null: the cast library
    std::string listFilePath;        // empty: tevaro.txt beside the executable
    // Lists the local addresses to offer devices: at start, and again at a local-file push while none was
    // found. Empty: the machine's own (enumerateLocalAddresses).
    std::function<server::LocalAddressList()> localAddresses;
    server::MediaServerOptions mediaServer;
};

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

    // Centres the window on the primary screen and shows it.
    void show();
    const ui::Window& window() const { return window_; }

    // The command table: a command from control id, with the notification code the control sent (looked at
    // only for the device list).
    CommandResult command(int id, int notification = 0);
    // A notification of the tab control; only kTabSelectionChanged is acted on.
    void notice(int code);

    // The handlers behind the commands.
    void handleSearch();
    void startDiscovery();
    void handleDeviceSelection();
    void handlePush();
    void handleLocalFile();
    void chooseLocalFile();
    void handleDropFiles(const std::vector<ui::FilePath>& files);
    void paste();
    void clear();
    void clearList();

    // What the handlers keep, for tests and tools.
    const std::string& currentServerAddress() const { return currentServerAddress_; }
    // How often a push restarted the media server on another local address.
    int serverRestarts() const { return serverRestarts_; }
    server::MediaServerState& mediaServer() { return mediaServer_; }
    const std::shared_ptr<GuiDeviceList>& devices() const { return devices_; }
    const std::shared_ptr<GuiRowList>& rows() const { return rows_; }
    const std::vector<std::shared_ptr<discovery::DiscoveryRun>>& discoveryRuns() const { return runs_; }

  private:
    explicit MainWindow(MainWindowOptions options);
    bool build();
    void makeControls();
    void findControls();
    void applyFonts();
    void connectCommands();
    void showTab(int index);
    void showError(std::string_view utf8Text);

    // The local address a local-file push to device carries: the one on the device's /24, else
    // currentServerAddress.
    std::string serverAddressFor(const discovery::CastDeviceFields& device) const;
    std::optional<std::string> pushAddress(const discovery::CastDeviceFields& device);
    std::optional<std::string> localFileAddress(const discovery::CastDeviceFields& device);
    void listLocalAddresses();
    void startServerIfStopped();
    void enterLocalFileMode(const ui::FilePath& file);

    MainWindowOptions options_;
    std::shared_ptr<CastPort> cast_;

    ui::Window window_;
    ui::WindowFonts fonts_;
    ui::StaticText deviceNameLabel_;
    ui::StaticText addressLabel_;
    ui::StaticIcon deviceIcon_;
    ui::Button searchButton_;
    ui::ListBox deviceList_;
    ui::TabControl sourceTabs_;
    ui::Edit addressEdit_;
    ui::ListView addressList_;
    // The controls of each tab, shown while their tab is in front.
    std::vector<ui::Control> tab0Controls_;
    std::vector<ui::Control> tab1Controls_;

    std::shared_ptr<const ui::Icon> defaultIcon_;
    std::shared_ptr<const ui::Icon> fallbackIcon_;
    std::shared_ptr<const ui::Icon> flingIcon_;

    std::shared_ptr<GuiDeviceList> devices_;
    std::shared_ptr<GuiRowList> rows_;
    std::shared_ptr<GuiFileChooser> chooser_;
    std::shared_ptr<GuiIconMaker> icons_;
    std::shared_ptr<platform::MessageSink> messages_;

    server::LocalAddressList localAddresses_;
    std::string currentServerAddress_;
    server::MediaServerState mediaServer_;
    int serverRestarts_ = 0;
    // The file of local-file mode as the dialog or the drop gave it: its native path opens it even when code
    // page 936 cannot carry its name. It counts only while addressEdit still holds its ANSI text.
    std::optional<ui::FilePath> localFile_;
    std::vector<std::shared_ptr<discovery::DiscoveryRun>> runs_;
};

}  // namespace mivuno::app
