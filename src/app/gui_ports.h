// The core's ports over the main window's controls: the device list over the list box, the row list over the
// list view, the file chooser over the dialogs and the icon port over pictures made from image bytes. Every
// call may come from any thread; what touches a control is carried to the GUI thread by the window layer,
// each call whole as one step there.
#pragma once

#include "addrlist/file_chooser.h"
#include "addrlist/row_list.h"
#include "discovery/device_list.h"
#include "discovery/icon_maker.h"
#include "ui/icon.h"
#include "ui/list_box.h"
#include "ui/list_view.h"
#include "ui/window.h"

#include <cstdint>
#include <functional>

namespace mivuno::app {

// Entries are the list box's texts; each entry's datum is its CastDevice record.
class GuiDeviceList : public discovery::DeviceList {
  public:
    explicit GuiDeviceList(ui::ListBox list) : list_(std::move(list)) {}

    int findPrefix(std::string_view text) override;
    // The entries' texts compared in one step on the GUI thread; an entry counts before its record is
    // attached.
    int findExact(std::string_view text) override;
    int add(std::string_view text) override;
    bool attach(int index, std::shared_ptr<discovery::CastDevice> record) override;
    std::shared_ptr<discovery::CastDevice> recordAt(int index) override;
    int selection() override;
    int count() override;
    void reset() override;

  private:
    ui::ListBox list_;
};

// The address list's columns, and its rows as the channels they show: the whole channel (Channel::packed) is
// the row's datum, and the view reads its name, first address and group from it (channelCellText), so that
// no text is held twice. A text set on a row's cell afterwards stands for the channel's own.
inline constexpr int kNameColumn = 0;
inline constexpr int kAddressColumn = 1;
inline constexpr int kGroupColumn = 2;
ui::ListViewRow channelRow(addrlist::Channel channel);
addrlist::Channel rowChannel(ui::ListViewRow row);
std::string channelCellText(const ui::ListViewRow& row, int column);

// Every change of the list view goes through this port (the window's Clear list command too), so the
// revision it counts changes with every change. The revision is read and written only on the GUI thread, in
// the same step as the change.
class GuiRowList : public addrlist::RowList {
  public:
    explicit GuiRowList(ui::ListView view) : view_(std::move(view)) {}

    int count() override;
    void insertRows(int index, std::vector<addrlist::Channel> rows) override;
    std::vector<addrlist::Channel> readRows(int first, int n) override;
    std::optional<std::vector<addrlist::Channel>> tryReadRows(int first, int n) override;
    void deleteAll() override;
    std::uint64_t revision() override;
    bool deleteAllIfUnchanged(std::uint64_t revision) override;
    // Removes the rows whose mark is of this kind (see ui::ListView); how many were removed.
    int removeRowsMarked(int kind);
    // onChange runs on the GUI thread after every change of the rows, in the same step (the window's group
    // filter lists the groups again). Set on the GUI thread before any worker has the port.
    void onChanged(std::function<void()> onChange) { changed_ = std::move(onChange); }

  private:
    void changed() {
        if (changed_) changed_();
    }

    ui::ListView view_;
    std::uint64_t revision_ = 0;  // GUI thread only
    std::function<void()> changed_;
};

// The open and save dialogs over the window; a picked file is handed on by its native path.
class GuiFileChooser : public addrlist::FileChooser {
  public:
    explicit GuiFileChooser(ui::Window owner) : owner_(std::move(owner)) {}

    std::optional<std::vector<std::string>> openFiles(const std::vector<addrlist::FileFilter>& filters,
                                                      int filterIndex) override;
    std::optional<addrlist::SaveChoice> saveFile(const std::vector<addrlist::FileFilter>& filters,
                                                 int filterIndex,
                                                 const std::string& defaultExtension) override;

  private:
    ui::Window owner_;
};

// A device's icon as the window keeps it: the 48x48 picture made from its image bytes.
class WindowIcon : public discovery::DeviceIcon {
  public:
    explicit WindowIcon(std::shared_ptr<const ui::Icon> picture) : picture_(std::move(picture)) {}
    const std::shared_ptr<const ui::Icon>& picture() const { return picture_; }

  private:
    std::shared_ptr<const ui::Icon> picture_;
};

// A 48x48 picture from a device's image bytes; no trip to the GUI thread (description threads call it).
class GuiIconMaker : public discovery::IconMaker {
  public:
    std::shared_ptr<const discovery::DeviceIcon> makeIcon(std::string_view bytes) override;
};

}  // namespace mivuno::app
