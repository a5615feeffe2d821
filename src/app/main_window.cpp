// The main window's construction, its command table and tab switching. The handlers behind the commands are
// free functions (commands.h).
#include "app/main_window.h"

#include "addrlist/address_list_load.h"
#include "addrlist/builtin_channels.h"
#include "app/commands.h"
#include "app/control_table.h"
#include "server/media_server.h"
#include "ui/gui_thread.h"
#include "ui/message_box.h"

namespace mivuno::app {
namespace {

// How long the window's end waits for the media server's transfers, which end at once when their sockets
// are shut down.
constexpr int kServerEndMs = 1000;

// How often the device list's entries are looked at again: a description names its device some time after
// the entry was listed.
constexpr int kDeviceEntriesTickMs = 250;

// Every control in the order it is made: the main table's sixteen, then the channel check's, the device
// list's and the address list's search.
std::vector<const ControlRow*> allControls() {
    std::vector<const ControlRow*> all;
    for (const ControlRow& row : kControlTable) all.push_back(&row);
    for (const ControlRow& row : kCheckControlTable) all.push_back(&row);
    for (const ControlRow& row : kDeviceControlTable) all.push_back(&row);
    for (const ControlRow& row : kSearchControlTable) all.push_back(&row);
    return all;
}

// The edit's text at start: the stream of the first built-in channel, an HLS playlist.
std::string defaultAddress() {
    std::vector<addrlist::Channel> channels = addrlist::builtinChannels();
    return channels.empty() ? std::string() : std::string(channels.front().firstAddress());
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options) {
    parts_.options = std::move(options);
    parts_.configFolder =
        parts_.options.configFolder.empty() ? defaultConfigFolder() : parts_.options.configFolder;
    parts_.lastDevice = readRememberedDevice(parts_.configFolder);
    parts_.offer = std::make_shared<server::LocalFileOffer>(
        server::LocalFileOfferOptions{parts_.options.localAddresses, parts_.options.mediaServer});
}

// Every worker of the window is told to stop and joined, while whatever they ask of the GUI thread is
// refused at once (none waits for this thread, which joins it); each leaves its network call at the stop or
// at its own deadline. The playback session's worker posts to this thread and never waits for it. The list
// saver goes last: it writes the newest rows it was given.
MainWindow::~MainWindow() {
    WindowParts& w = parts_;
    w.closing->store(true);
    // The row port may outlive the window in a worker's hands: its notices no longer reach the parts.
    if (w.rows) w.rows->onChanged({});
    ui::refuseGuiCallsWhile([&w] {
        endPlaybackControl(*w.strip);
        for (const auto& run : w.runs) run->stop();
        stopCheck(w);
        for (const auto& run : w.runs) run->stopAndJoin();
        w.runs.clear();
        w.dedupe.reset();
        server::shutdownMediaServer(w.offer->mediaServer());
        server::waitForIdle(w.offer->mediaServer(), kServerEndMs);
        w.saver.reset();
    });
    w.window.onTick(0, {});
    if (w.shown) writeWindowPlace(w.configFolder, w.window.place());
    w.window.destroy();
}

std::shared_ptr<MainWindow> MainWindow::create(MainWindowOptions options) {
    std::shared_ptr<MainWindow> made(new MainWindow(std::move(options)));
    if (!made->build()) return nullptr;
    made->connectCommands();
    return made;
}

bool MainWindow::build() {
    WindowParts& w = parts_;
    w.window = ui::Window::create(ansi(kWindowTitle), kWindowWidth, kWindowHeight);
    if (!w.window.exists()) return false;
    w.fonts = ui::makeWindowFonts();
    makeControls();
    findControls();

    w.sourceTabs.insertTab(0, ansi(kAddressTabText));
    w.sourceTabs.insertTab(1, ansi(kListTabText));
    w.addressList.insertColumn(kNameColumn, ansi(kChannelColumnText), kChannelColumnWidth);
    w.addressList.insertColumn(kAddressColumn, ansi(kAddressColumnText), kAddressColumnWidth);
    w.addressList.insertColumn(kGroupColumn, ansi(kGroupColumnText), kGroupColumnWidth);
    w.addressList.setCellReader(channelCellText);
    w.addressList.addMarkColumn(ansi(kStateColumnText), kStateColumnWidth);
    w.addressList.addNumberColumn(ansi(kNumberColumnText), kNumberColumnWidth);
    // The address takes the width the window gives the list beyond its smallest.
    w.addressList.setStretchColumn(kAddressColumn);
    w.groupFilter.setEntries({ansi(kAllGroupsText)}, 1, 0);

    w.devices = std::make_shared<GuiDeviceList>(w.deviceList);
    w.rows = std::make_shared<GuiRowList>(w.addressList);
    w.rows->onChanged([&w] { listGroups(w); });
    w.chooser = std::make_shared<GuiFileChooser>(w.window);
    w.icons = std::make_shared<GuiIconMaker>();
    w.messages = std::make_shared<ui::MessageBoxSink>(w.window);
    w.saver = std::make_shared<addrlist::ListSaver>(w.messages);

    // The list file's messages come before the window is shown: boxes without an owner.
    ui::MessageBoxSink startMessages{ui::Window()};
    addrlist::loadAddressList(
        *w.rows, startMessages,
        w.options.listFilePath.empty() ? addrlist::defaultListFilePath() : w.options.listFilePath,
        &w.listHead);

    applyFonts();
    w.strip->options = w.options.strip;
    makeTransportStrip(w.strip, w.window, w.fonts);
    for (ui::Control& c : w.tab1Controls) c.setVisible(false);
    w.checkProgress.setVisible(false);

    // With no usable address the label stays empty until a push finds one.
    listLocalAddresses(w);

    w.defaultIcon = ui::loadIcon(kAppIcon);
    w.fallbackIcon = ui::loadIcon(kFallbackIcon);
    w.flingIcon = ui::loadIcon(kFlingIcon);
    w.castReceiverIcon = ui::loadIcon(kCastReceiverIcon);
    w.deviceIcon.setIcon(w.defaultIcon);

    if (!w.window.setIconFromResource(kAppIcon))
        ui::messageBox(ui::Window(), "code: " + std::to_string(kAppIcon), std::string("Error"),
                       ui::BoxIcon::error);
    return true;
}

void MainWindow::makeControls() {
    ui::TabControl tabs;
    for (const ControlRow* made : allControls()) {
        const ControlRow& row = *made;
        const ui::Container& parent = row.inTabs ? static_cast<const ui::Container&>(tabs) : parts_.window;
        const std::string text = ansi(row.text);
        switch (row.type) {
            case ControlType::staticText:
                ui::addStaticText(parent, row.id, text, row.where);
                break;
            case ControlType::staticIcon:
                ui::addStaticIcon(parent, row.id, row.where);
                break;
            case ControlType::button:
                ui::addButton(parent, row.id, text, row.where);
                break;
            case ControlType::listBox:
                ui::addListBox(parent, row.id, row.where);
                break;
            case ControlType::tabControl:
                tabs = ui::addTabControl(parent, row.id, row.where);
                break;
            case ControlType::edit:
                ui::addEdit(parent, row.id, defaultAddress(), row.where);
                break;
            case ControlType::listView:
                // A list view shows no text of its own; the table's text is never drawn.
                ui::addListView(parent, row.id, row.where);
                break;
            case ControlType::progressBar:
                ui::addProgressBar(parent, row.id, row.where);
                break;
            case ControlType::searchBox:
                ui::addSearchBox(parent, row.id, text, row.where);
                break;
            case ControlType::comboBox:
                ui::addComboBox(parent, row.id, row.where);
                break;
        }
    }
}

void MainWindow::findControls() {
    WindowParts& w = parts_;
    w.deviceNameLabel = w.window.find<ui::StaticText>(ids::deviceNameLabel);
    w.addressLabel = w.window.find<ui::StaticText>(ids::addressLabel);
    w.deviceIcon = w.window.find<ui::StaticIcon>(ids::deviceIcon);
    w.searchButton = w.window.find<ui::Button>(ids::searchButton);
    w.pushButton = w.window.find<ui::Button>(ids::pushButton);
    w.deviceList = w.window.find<ui::ListBox>(ids::deviceList);
    w.sourceTabs = w.window.find<ui::TabControl>(ids::sourceTabs);
    w.addressEdit = w.sourceTabs.find<ui::Edit>(ids::addressEdit);
    w.addressList = w.sourceTabs.find<ui::ListView>(ids::addressList);
    w.checkButton = w.window.find<ui::Button>(ids::checkButton);
    w.removeDeadButton = w.window.find<ui::Button>(ids::removeDeadButton);
    w.checkProgress = w.window.find<ui::ProgressBar>(ids::checkProgress);
    w.channelSearch = w.window.find<ui::SearchBox>(ids::channelSearch);
    w.groupFilter = w.window.find<ui::ComboBox>(ids::groupFilter);
    for (const ControlRow* listed : allControls()) {
        const ControlRow& row = *listed;
        // The progress bar shows only while a check runs (showTab).
        if (row.shown == Shown::always || row.id == ids::checkProgress) continue;
        ui::Control c =
            row.inTabs ? w.sourceTabs.find<ui::Control>(row.id) : w.window.find<ui::Control>(row.id);
        (row.shown == Shown::tab0 ? w.tab0Controls : w.tab1Controls).push_back(c);
    }
    // The label lies over the tab control's area but is made before it: keep it in front of the tabs' frame.
    w.addressLabel.raise();
    // The search lies on the tabs' header row, made after the tabs: in front of them already.
    // Files dropped on the edit belong to the window's drop handler, as drops anywhere on the window do: the
    // edit would otherwise take them as text (or, disabled in local-file mode, swallow them).
    w.addressEdit.setAcceptsDrops(false);
}

void MainWindow::applyFonts() {
    // The tabs first: their children then get their own font over the one they inherit.
    std::vector<const ControlRow*> order;
    for (const ControlRow* row : allControls())
        if (row->type == ControlType::tabControl) order.push_back(row);
    for (const ControlRow* row : allControls())
        if (row->type != ControlType::tabControl) order.push_back(row);
    for (const ControlRow* row : order) {
        if (row->font == FontUse::none) continue;
        ui::Control c = row->inTabs ? parts_.sourceTabs.find<ui::Control>(row->id)
                                    : parts_.window.find<ui::Control>(row->id);
        c.setFont(row->font == FontUse::small ? parts_.fonts.small : parts_.fonts.large);
    }
}

void MainWindow::connectCommands() {
    std::weak_ptr<MainWindow> weak = weak_from_this();
    for (const ControlRow* row : allControls()) {
        if (row->type != ControlType::button) continue;
        const int id = row->id;
        parts_.window.find<ui::Button>(id).onClicked([weak, id] {
            if (auto self = weak.lock()) self->command(id);
        });
    }
    parts_.deviceList.onSelectionChange([weak] {
        if (auto self = weak.lock()) self->command(ids::deviceList, kSelectionChanged);
    });
    parts_.addressList.onActivated([weak](int row) {
        if (auto self = weak.lock()) pushListRow(self->parts_, row);
    });
    parts_.addressList.onPageKey([weak](int step) {
        auto self = weak.lock();
        if (!self) return false;
        // While the list is searched, the next channel is the next one shown: the step becomes the distance
        // to it in the whole list (none shown there: a step past the list's end, which zaps nowhere).
        WindowParts& w = self->parts_;
        const int from = w.addressList.firstSelected();
        const int to = from < 0 ? -1 : w.addressList.shownRowAfter(from, step);
        return zapList(w, from < 0 ? step : to < 0 ? w.addressList.count() : to - from);
    });
    parts_.sourceTabs.onSelectionChange([weak] {
        if (auto self = weak.lock()) self->notice(kTabSelectionChanged);
    });
    parts_.window.acceptFiles([weak](std::vector<ui::FilePath> files) {
        if (auto self = weak.lock()) self->dropFiles(files);
    });
    parts_.channelSearch.onTextChanged([weak] {
        if (auto self = weak.lock()) filterChannels(self->parts_);
    });
    parts_.groupFilter.onSelectionChange([weak] {
        if (auto self = weak.lock()) filterChannels(self->parts_);
    });
    parts_.window.onResize([weak](int width, int height) {
        if (auto self = weak.lock()) self->layOut(width, height);
    });
    parts_.window.onTick(kDeviceEntriesTickMs, [weak] {
        if (auto self = weak.lock()) refreshDeviceEntries(self->parts_);
    });
}

void MainWindow::layOut(int width, int height) {
    WindowParts& w = parts_;
    const int dx = std::max(0, width - kWindowWidth);
    const int dy = std::max(0, height - kWindowHeight);
    for (const ControlRow* row : allControls()) {
        ui::Control c =
            row->inTabs ? w.sourceTabs.find<ui::Control>(row->id) : w.window.find<ui::Control>(row->id);
        c.setGeometry(anchoredPlace(row->where, anchorOf(row->id), dx, dy));
    }
    for (const StripControlRow& row : kStripTable)
        w.window.find<ui::Control>(row.id).setGeometry(anchoredPlace(row.where, anchorOf(row.id), dx, dy));
}

void MainWindow::show() {
    WindowParts& w = parts_;
    // Where the user left it, else at the smallest size in the middle of the screen.
    if (const std::optional<ui::WindowPlace> place = readWindowPlace(w.configFolder))
        w.window.setPlace(*place);
    else
        w.window.centerOnScreen();
    w.window.show();
    w.shown = true;
}

MainWindow::CommandResult MainWindow::command(int id, int notification) {
    WindowParts& w = parts_;
    switch (id) {
        case ids::searchButton:
            handleSearch(w);
            break;
        case ids::deviceList:
            // Other notifications of the list (a double click, the focus) are taken and ignored.
            if (notification == kSelectionChanged) handleDeviceSelection(w);
            break;
        case ids::pasteButton:
            paste(w);
            break;
        case ids::pushButton:
            handlePush(w);
            break;
        case ids::clearButton:
            clear(w);
            break;
        case ids::clearListButton:
            clearList(w);
            break;
        case ids::dedupeButton:
            dedupeList(w);
            break;
        case ids::exportButton:
            exportList(w);
            break;
        case ids::importButton:
            importLists(w);
            break;
        case ids::localButton:
            handleLocalFile(w);
            break;
        case ids::checkButton:
            toggleCheck(w);
            break;
        case ids::removeDeadButton:
            removeDeadChannels(w);
            break;
        case ids::addDeviceButton:
            addDeviceByAddress(w);
            break;
        default:
            return CommandResult::passedOn;
    }
    return CommandResult::handled;
}

void MainWindow::notice(int code) {
    if (code == kTabSelectionChanged) showTab(parts_.sourceTabs.currentIndex());
}

void MainWindow::dropFiles(const std::vector<ui::FilePath>& files) {
    handleDropFiles(parts_, files);
}

bool MainWindow::checkRunning() const {
    return app::checkRunning(parts_);
}

void MainWindow::openFiles(const std::vector<ui::FilePath>& files) {
    openGivenFiles(parts_, files);
}

void MainWindow::showTab(int index) {
    if (index != 0 && index != 1) return;
    for (ui::Control& c : parts_.tab0Controls) c.setVisible(index == 0);
    for (ui::Control& c : parts_.tab1Controls) c.setVisible(index == 1);
    parts_.checkProgress.setVisible(index == 1 && app::checkRunning(parts_));
}

void listLocalAddresses(WindowParts& w) {
    w.offer->listLocalAddresses();
    w.addressLabel.setText(w.offer->currentAddress());
}

void showError(const ui::Window& window, std::string_view utf8Text) {
    ui::messageBox(window, ansi(utf8Text), std::string("ERROR"));
}

}  // namespace mivuno::app
