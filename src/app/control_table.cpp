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

std::string ansi(std::string_view utf8) {
    return platform::utf8ToAnsi(utf8);
}

}  // namespace mivuno::app
