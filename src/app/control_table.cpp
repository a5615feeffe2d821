#include "app/control_table.h"

#include "platform/text.h"

namespace mivuno::app {

// The buttons of both tabs lie on the window over the tab control's area, not inside it; buttons of different
// tabs overlap and are never shown together. Only the edit and the list view are children of the tabs.
const std::array<ControlRow, 16> kControlTable = {{
    {ids::deviceNameLabel,
     ControlType::staticText,
     "投屏设备列表",
     {20, 20, 180, 20},
     false,
     FontUse::small,
     Shown::always},
    {ids::addressLabel,
     ControlType::staticText,
     "",
     {330, 295, 100, 20},
     false,
     FontUse::large,
     Shown::always},
    {ids::deviceIcon,
     ControlType::staticIcon,
     "icon",
     {220, 40, 48, 48},
     false,
     FontUse::none,
     Shown::always},
    {ids::searchButton, ControlType::button, "搜索", {350, 40, 60, 30}, false, FontUse::small, Shown::always},
    {ids::pushButton, ControlType::button, "推送", {350, 90, 60, 30}, false, FontUse::small, Shown::always},
    {ids::deviceList, ControlType::listBox, "", {20, 40, 180, 80}, false, FontUse::small, Shown::always},
    {ids::sourceTabs, ControlType::tabControl, "", {10, 140, 440, 180}, false, FontUse::small, Shown::always},
    {ids::addressEdit, ControlType::edit, "", {10, 30, 280, 80}, true, FontUse::large, Shown::tab0},
    {ids::addressList,
     ControlType::listView,
     "我是一个list表",
     {10, 30, 280, 140},
     true,
     FontUse::large,
     Shown::tab1},
    {ids::pasteButton, ControlType::button, "粘贴", {350, 200, 60, 30}, false, FontUse::small, Shown::tab0},
    {ids::importButton, ControlType::button, "导入", {310, 200, 60, 30}, false, FontUse::small, Shown::tab1},
    {ids::dedupeButton, ControlType::button, "除重", {380, 200, 60, 30}, false, FontUse::small, Shown::tab1},
    {ids::exportButton, ControlType::button, "导出", {310, 250, 60, 30}, false, FontUse::small, Shown::tab1},
    {ids::clearButton, ControlType::button, "清空", {350, 250, 60, 30}, false, FontUse::small, Shown::tab0},
    {ids::clearListButton,
     ControlType::button,
     "清空",
     {380, 250, 60, 30},
     false,
     FontUse::small,
     Shown::tab1},
    {ids::localButton, ControlType::button, "本地", {130, 270, 60, 30}, false, FontUse::small, Shown::tab0},
}};

// Above Import and De-duplicate, below the tabs' header; the bar between Clear list and the address label.
const std::array<ControlRow, 3> kCheckControlTable = {{
    {ids::checkButton, ControlType::button, "检测", {310, 167, 60, 28}, false, FontUse::small, Shown::tab1},
    {ids::removeDeadButton,
     ControlType::button,
     "删除失效",
     {380, 167, 60, 28},
     false,
     FontUse::small,
     Shown::tab1},
    {ids::checkProgress, ControlType::progressBar, "", {310, 283, 130, 9}, false, FontUse::none, Shown::tab1},
}};

// Two rows under the tab control: play/pause, stop, the seek slider and its time; mute, the volume slider
// and the status text, which may take two lines.
const std::array<StripControlRow, 7> kStripTable = {{
    {ids::playPauseButton, StripControlType::toggleButton, kPlayText, {20, 330, 60, 26}},
    {ids::stopButton, StripControlType::button, "停止", {90, 330, 60, 26}},
    {ids::seekSlider, StripControlType::slider, "", {160, 333, 170, 20}},
    {ids::progressText, StripControlType::staticText, "-:--:-- / -:--:--", {340, 334, 120, 20}},
    {ids::muteButton, StripControlType::toggleButton, "静音", {20, 366, 60, 26}},
    {ids::volumeSlider, StripControlType::slider, "", {90, 369, 110, 20}},
    {ids::playbackStatusText, StripControlType::staticText, "", {220, 370, 240, 40}},
}};

// Under the device's icon, level with Push.
const std::array<ControlRow, 1> kDeviceControlTable = {{
    {ids::addDeviceButton,
     ControlType::button,
     "添加设备",
     {220, 90, 80, 30},
     false,
     FontUse::small,
     Shown::always},
}};

// On the tabs' header row, right of the two tab titles (in Chinese and in English), in front of the tabs.
const std::array<ControlRow, 2> kSearchControlTable = {{
    {ids::channelSearch,
     ControlType::searchBox,
     kSearchHint,
     {190, 141, 170, 24},
     false,
     FontUse::small,
     Shown::tab1},
    {ids::groupFilter, ControlType::comboBox, "", {365, 141, 80, 24}, false, FontUse::small, Shown::tab1},
}};

Anchor anchorOf(int id) {
    switch (id) {
        case ids::deviceList:
            return {0, 0, 4, 1};
        case ids::deviceIcon:
        case ids::searchButton:
        case ids::pushButton:
        case ids::addDeviceButton:
            return {4, 0, 0, 0};
        case ids::sourceTabs:
            return {0, 1, 4, 3};
        // Children of the tabs: they move with the tabs already.
        case ids::addressEdit:
        case ids::addressList:
            return {0, 0, 4, 3};
        case ids::pasteButton:
        case ids::clearButton:
        case ids::importButton:
        case ids::dedupeButton:
        case ids::exportButton:
        case ids::clearListButton:
        case ids::checkButton:
        case ids::removeDeadButton:
        case ids::checkProgress:
        case ids::groupFilter:
            return {4, 1, 0, 0};
        case ids::channelSearch:
            return {0, 1, 4, 0};
        case ids::addressLabel:
            return {4, 4, 0, 0};
        case ids::localButton:
        case ids::playPauseButton:
        case ids::stopButton:
        case ids::muteButton:
        case ids::volumeSlider:
            return {0, 4, 0, 0};
        case ids::seekSlider:
        case ids::playbackStatusText:
            return {0, 4, 4, 0};
        case ids::progressText:
            return {4, 4, 0, 0};
        default:
            return {};
    }
}

ui::Rect anchoredPlace(ui::Rect where, Anchor anchor, int dx, int dy) {
    return {where.x + dx * anchor.moveX / 4, where.y + dy * anchor.moveY / 4,
            where.width + dx * anchor.growWidth / 4, where.height + dy * anchor.growHeight / 4};
}

std::string ansi(std::string_view utf8) {
    return platform::utf8ToAnsi(utf8);
}

}  // namespace mivuno::app
