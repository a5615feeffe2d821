// The main window's construction, its command table, tab switching and the three small commands (Paste,
// Clear, Clear list). The other handlers are in search_commands.cpp, push_command.cpp and
// local_file_commands.cpp.
#include "app/main_window.h"

#include "addrlist/address_list_load.h"
#include "addrlist/builtin_channels.h"
#include "addrlist/dedupe.h"
#include "addrlist/list_export.h"
#include "addrlist/list_import.h"
#include "app/control_table.h"
#include "ui/clipboard.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/message_box.h"

#include <QWidget>

namespace mivuno::app {
namespace {

// The edit's text at start: the stream of the first built-in channel, an HLS playlist.
std::string defaultAddress() {
    std::vector<addrlist::ListRow> channels = addrlist::builtinChannels();
    return channels.empty() ? std::string() : channels.front().address;
}

}  // namespace

MainWindow::MainWindow(MainWindowOptions options)
    : options_(std::move(options)),
      cast_(options_.cast ? options_.cast : std::make_shared<LibraryCast>()),
      mediaServer_(options_.mediaServer) {}

MainWindow::~MainWindow() {
    for (const auto& run : runs_) run->stop();
    window_.destroy();
}

std::shared_ptr<MainWindow> MainWindow::create(MainWindowOptions options) {
    std::shared_ptr<MainWindow> made(new MainWindow(std::move(options)));
    if (!made->build()) return nullptr;
    made->connectCommands();
    return made;
}

bool MainWindow::build() {
    window_ = ui::Window::create(ansi(kWindowTitle), kWindowWidth, kWindowHeight);
    if (!window_.exists()) return false;
    fonts_ = ui::makeWindowFonts();
    makeControls();
    findControls();

    sourceTabs_.insertTab(0, ansi(kAddressTabText));
    sourceTabs_.insertTab(1, ansi(kListTabText));
    addressList_.insertColumn(0, ansi(kChannelColumnText), kChannelColumnWidth);
    addressList_.insertColumn(1, ansi(kAddressColumnText), kAddressColumnWidth);

    devices_ = std::make_shared<GuiDeviceList>(deviceList_);
    rows_ = std::make_shared<GuiRowList>(addressList_);
    chooser_ = std::make_shared<GuiFileChooser>(window_);
    icons_ = std::make_shared<GuiIconMaker>();
    messages_ = std::make_shared<ui::MessageBoxSink>(window_);

    // The list file's messages come before the window is shown: boxes without an owner.
    ui::MessageBoxSink startMessages{ui::Window()};
    addrlist::loadAddressList(
        *rows_, startMessages,
        options_.listFilePath.empty() ? addrlist::defaultListFilePath() : options_.listFilePath);

    applyFonts();
    for (ui::Control& c : tab1Controls_) c.setVisible(false);

    // With no usable address the label stays empty until a push finds one.
    listLocalAddresses();

    defaultIcon_ = ui::loadIcon(kAppIcon);
    fallbackIcon_ = ui::loadIcon(kFallbackIcon);
    flingIcon_ = ui::loadIcon(kFlingIcon);
    deviceIcon_.setIcon(defaultIcon_);

    if (!window_.setIconFromResource(kAppIcon))
        ui::messageBox(ui::Window(), "code: " + std::to_string(kAppIcon), std::string("Error"),
                       ui::BoxIcon::error);
    return true;
}

void MainWindow::makeControls() {
    ui::TabControl tabs;
    for (const ControlSpec& spec : kControlTable) {
        const ui::Container& parent = spec.inTabs ? static_cast<const ui::Container&>(tabs) : window_;
        const std::string text = ansi(spec.text);
        switch (spec.type) {
            case ControlType::staticText:
                ui::addStaticText(parent, spec.id, text, spec.where);
                break;
            case ControlType::staticIcon:
                ui::addStaticIcon(parent, spec.id, spec.where);
                break;
            case ControlType::button:
                ui::addButton(parent, spec.id, text, spec.where);
                break;
            case ControlType::listBox:
                ui::addListBox(parent, spec.id, spec.where);
                break;
            case ControlType::tabControl:
                tabs = ui::addTabControl(parent, spec.id, spec.where);
                break;
            case ControlType::edit:
                ui::addEdit(parent, spec.id, defaultAddress(), spec.where);
                break;
            case ControlType::listView:
                // A list view shows no text of its own; the table's text is never drawn.
                ui::addListView(parent, spec.id, spec.where);
                break;
        }
    }
}

void MainWindow::findControls() {
    deviceNameLabel_ = window_.find<ui::StaticText>(ids::deviceNameLabel);
    addressLabel_ = window_.find<ui::StaticText>(ids::addressLabel);
    deviceIcon_ = window_.find<ui::StaticIcon>(ids::deviceIcon);
    searchButton_ = window_.find<ui::Button>(ids::searchButton);
    deviceList_ = window_.find<ui::ListBox>(ids::deviceList);
    sourceTabs_ = window_.find<ui::TabControl>(ids::sourceTabs);
    addressEdit_ = sourceTabs_.find<ui::Edit>(ids::addressEdit);
    addressList_ = sourceTabs_.find<ui::ListView>(ids::addressList);
    for (const ControlSpec& spec : kControlTable) {
        if (spec.shown == Shown::always) continue;
        ui::Control c =
            spec.inTabs ? sourceTabs_.find<ui::Control>(spec.id) : window_.find<ui::Control>(spec.id);
        (spec.shown == Shown::tab0 ? tab0Controls_ : tab1Controls_).push_back(c);
    }
    // The label lies over the tab control's area but is made before it: keep it in front of the tabs' frame.
    if (QWidget* label = addressLabel_.widget()) label->raise();
    // Files dropped on the edit belong to the window's drop handler, as drops anywhere on the window do: the
    // edit would otherwise take them as text (or, disabled in local-file mode, swallow them).
    if (QWidget* edit = addressEdit_.widget()) edit->setAcceptDrops(false);
}

void MainWindow::applyFonts() {
    // The tabs first: their children then get their own font over the one they inherit.
    std::vector<const ControlSpec*> order;
    for (const ControlSpec& spec : kControlTable)
        if (spec.type == ControlType::tabControl) order.push_back(&spec);
    for (const ControlSpec& spec : kControlTable)
        if (spec.type != ControlType::tabControl) order.push_back(&spec);
    for (const ControlSpec* spec : order) {
        if (spec->font == FontUse::none) continue;
        ui::Control c =
            spec->inTabs ? sourceTabs_.find<ui::Control>(spec->id) : window_.find<ui::Control>(spec->id);
        c.setFont(spec->font == FontUse::small ? fonts_.small : fonts_.large);
    }
}

void MainWindow::connectCommands() {
    std::weak_ptr<MainWindow> weak = weak_from_this();
    for (const ControlSpec& spec : kControlTable) {
        if (spec.type != ControlType::button) continue;
        const int id = spec.id;
        window_.find<ui::Button>(id).onClicked([weak, id] {
            if (auto self = weak.lock()) self->command(id);
        });
    }
    deviceList_.onSelectionChange([weak] {
        if (auto self = weak.lock()) self->command(ids::deviceList, kSelectionChanged);
    });
    sourceTabs_.onSelectionChange([weak] {
        if (auto self = weak.lock()) self->notice(kTabSelectionChanged);
    });
    window_.acceptFiles([weak](std::vector<ui::FilePath> files) {
        if (auto self = weak.lock()) self->handleDropFiles(files);
    });
}

void MainWindow::show() {
    window_.centerOnScreen();
    window_.show();
}

MainWindow::CommandResult MainWindow::command(int id, int notification) {
    switch (id) {
        case ids::searchButton:
            handleSearch();
            break;
        case ids::deviceList:
            // Other notifications of the list (a double click, the focus) are taken and ignored.
            if (notification == kSelectionChanged) handleDeviceSelection();
            break;
        case ids::pasteButton:
            paste();
            break;
        case ids::pushButton:
            handlePush();
            break;
        case ids::clearButton:
            clear();
            break;
        case ids::clearListButton:
            clearList();
            break;
        case ids::dedupeButton:
            // A second command while a run still works is ignored by startDedupe.
            addrlist::startDedupe(rows_);
            break;
        case ids::exportButton:
            addrlist::exportList(*rows_, *chooser_, *messages_);
            break;
        case ids::importButton:
            addrlist::importLists(*rows_, *chooser_, *messages_);
            break;
        case ids::localButton:
            handleLocalFile();
            break;
        default:
            return CommandResult::passedOn;
    }
    return CommandResult::handled;
}

void MainWindow::notice(int code) {
    if (code == kTabSelectionChanged) showTab(sourceTabs_.currentIndex());
}

void MainWindow::listLocalAddresses() {
    localAddresses_.clear();
    if (options_.localAddresses) {
        localAddresses_ = options_.localAddresses();
    } else {
        server::enumerateLocalAddresses(localAddresses_);
    }
    if (currentServerAddress_.empty() && !localAddresses_.empty())
        currentServerAddress_ = localAddresses_.front();
    addressLabel_.setText(currentServerAddress_);
}

void MainWindow::showTab(int index) {
    if (index != 0 && index != 1) return;
    for (ui::Control& c : tab0Controls_) c.setVisible(index == 0);
    for (ui::Control& c : tab1Controls_) c.setVisible(index == 1);
}

void MainWindow::showError(std::string_view utf8Text) {
    ui::messageBox(window_, ansi(utf8Text), std::string("ERROR"));
}

// Paste keeps the edit's state: into a disabled edit it replaces the local file's path and stays in
// local-file mode.
void MainWindow::paste() {
    if (std::optional<std::string> text = ui::clipboardText()) addressEdit_.setText(*text);
}

void MainWindow::clear() {
    addressEdit_.setText("");
    addressEdit_.setEnabled(true);
    localFile_.reset();
}

// The list file is not touched.
void MainWindow::clearList() {
    rows_->deleteAll();
}

}  // namespace mivuno::app
