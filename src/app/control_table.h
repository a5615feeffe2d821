// The main window's layout: its size and title, its sixteen main controls (kControlTable) in the order they
// are made, and the controls made after them (the channel check's, the device list's, the address list's
// search), with their identifiers, texts, positions at the smallest size, fonts and the tab each one belongs
// to; below them the transport strip's controls; and how each control follows a larger window (anchorOf).
// Texts here are UTF-8; the window gets them in the ANSI code page (see ansi()).
#pragma once

#include "ui/control.h"

#include <array>
#include <string>
#include <string_view>

namespace mivuno::app {

inline constexpr std::string_view kWindowTitle = "Mivuno 1.3";
// The smallest size, and the size of a first start: the tables' places are its places. 360 holds the
// controls above the strip; the 60 below them hold the transport strip (kStripTable).
inline constexpr int kWindowWidth = 470;
inline constexpr int kWindowHeight = 420;

// Control identifiers. Other parts of the program find the controls by them: deviceList and searchButton on
// the window, addressEdit and addressList inside sourceTabs.
namespace ids {
inline constexpr int deviceNameLabel = 1;
inline constexpr int addressLabel = 2;
inline constexpr int deviceIcon = 200;
inline constexpr int searchButton = 104;
inline constexpr int pushButton = 109;
inline constexpr int deviceList = 105;
inline constexpr int sourceTabs = 108;
inline constexpr int addressEdit = 103;
inline constexpr int addressList = 107;
inline constexpr int pasteButton = 106;
inline constexpr int importButton = 114;
inline constexpr int dedupeButton = 112;
inline constexpr int exportButton = 113;
inline constexpr int clearButton = 110;
inline constexpr int clearListButton = 111;
inline constexpr int localButton = 115;
// The channel check (tab 1).
inline constexpr int checkButton = 140;
inline constexpr int removeDeadButton = 141;
inline constexpr int checkProgress = 142;
// The transport strip.
inline constexpr int playPauseButton = 120;
inline constexpr int stopButton = 121;
inline constexpr int seekSlider = 122;
inline constexpr int progressText = 123;
inline constexpr int volumeSlider = 124;
inline constexpr int muteButton = 125;
inline constexpr int playbackStatusText = 126;
// The device list's (130-139).
inline constexpr int addDeviceButton = 130;
// The address list's search (tab 1).
inline constexpr int channelSearch = 150;
inline constexpr int groupFilter = 151;
}  // namespace ids

enum class ControlType {
    staticText,
    staticIcon,
    button,
    listBox,
    tabControl,
    edit,
    listView,
    progressBar,
    searchBox,
    comboBox,
};
enum class FontUse { none, small, large };
// Which tab's controls it belongs to: always shown, or shown only while tab 0 or tab 1 is in front.
enum class Shown { always, tab0, tab1 };

struct ControlRow {
    int id;
    ControlType type;
    std::string_view text;  // UTF-8; the edit's text is the default address instead
    ui::Rect where;         // in the parent's client area
    bool inTabs;            // a child of sourceTabs, else of the window
    FontUse font;
    Shown shown;
};

extern const std::array<ControlRow, 16> kControlTable;
// Made after the others, in the free places of tab 1's area, clear of kControlTable's places. The progress
// bar shows only while a check runs (and tab 1 is in front).
extern const std::array<ControlRow, 3> kCheckControlTable;
// Made after the others, beside the device list: add a device by address.
extern const std::array<ControlRow, 1> kDeviceControlTable;
// Made after the others, on the tabs' header row right of the tab titles: the search box and the group
// filter of the address list.
extern const std::array<ControlRow, 2> kSearchControlTable;

// How a control follows a window larger than its smallest size by dx and dy: it moves right and down and
// grows by these quarters of dx and dy. The device list and the tabs share the height (a quarter and three);
// the lists grow with them; what lies right of a list or below it moves along, keeping its size.
struct Anchor {
    int moveX = 0;
    int moveY = 0;
    int growWidth = 0;
    int growHeight = 0;
};
Anchor anchorOf(int id);
// The place of a control made at where (at the smallest size) in a window larger by dx and dy.
ui::Rect anchoredPlace(ui::Rect where, Anchor anchor, int dx, int dy);

// The transport strip below the tabs, all children of the window in the small font, made in this order.
enum class StripControlType { toggleButton, button, slider, staticText };
struct StripControlRow {
    int id;
    StripControlType type;
    std::string_view text;  // UTF-8
    ui::Rect where;
};
extern const std::array<StripControlRow, 7> kStripTable;
// The play/pause toggle's text while the device plays (a press pauses) and while it does not.
inline constexpr std::string_view kPauseText = "暂停";
inline constexpr std::string_view kPlayText = "播放";
inline constexpr int kVolumeSliderMax = 100;

// Tab texts, list columns and fixed labels.
inline constexpr std::string_view kAddressTabText = "输入地址";
inline constexpr std::string_view kListTabText = "地址列表";
inline constexpr std::string_view kChannelColumnText = "频道";
inline constexpr int kChannelColumnWidth = 80;
inline constexpr std::string_view kAddressColumnText = "地址";
// The four columns together are as wide as the view (280).
inline constexpr int kAddressColumnWidth = 100;
inline constexpr std::string_view kGroupColumnText = "分组";
inline constexpr int kGroupColumnWidth = 50;
inline constexpr std::string_view kStateColumnText = "状态";
inline constexpr int kStateColumnWidth = 50;
inline constexpr std::string_view kDeviceListTitle = "投屏设备列表";
// The number column (each channel's place in the list, from 1), drawn first.
inline constexpr std::string_view kNumberColumnText = "序号";
inline constexpr int kNumberColumnWidth = 40;
// The search box's hint, and the group filter's first entry, which shows every group.
inline constexpr std::string_view kSearchHint = "搜索频道、分组或拼音首字母";
inline constexpr std::string_view kAllGroupsText = "全部";
// Between a device's name and its address in the device list.
inline constexpr std::u16string_view kNameAddressSeparator = u" · ";

// Artwork numbers: the application, a renderer without an icon of its own, a Fling receiver, a Cast receiver
// (which serves no icon over plain HTTP).
inline constexpr int kAppIcon = 116;
inline constexpr int kFallbackIcon = 117;
inline constexpr int kFlingIcon = 118;
inline constexpr int kCastReceiverIcon = 119;

// A UTF-8 text of this program in the ANSI code page the window and the core work in.
std::string ansi(std::string_view utf8);

}  // namespace mivuno::app
