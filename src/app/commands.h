// The handlers behind the main window's commands, free functions over its parts, one file per group:
// search_commands.cpp (Search, device selection), push_command.cpp (Push), local_file_commands.cpp (Local,
// dropped files), list_commands.cpp (Import, Export, De-duplicate, Clear list), edit_commands.cpp (Paste,
// Clear), channel_search.cpp (the address list's search and group filter), device_entries.cpp (the device
// list's names, the device last chosen). Each runs on the GUI thread and returns without waiting on the
// network.
#pragma once

#include "app/window_parts.h"
#include "ui/file_dialog.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::app {

// search_commands.cpp
void handleSearch(WindowParts& w);
// A Search over the window's options, the devices saved by address searched by unicast too.
void startDiscovery(WindowParts& w);
// Starts one discovery run over the window's ports; searchEnded (may be empty) runs when its search is over.
void startDiscoveryRun(WindowParts& w, discovery::DiscoveryOptions options,
                       std::function<void()> searchEnded);
void handleDeviceSelection(WindowParts& w);

// The device list's entries (device_entries.cpp): what an entry shows beside its address ("NAME · IP"; empty
// while the name is unknown, the entry then shows its address alone), and the device last chosen.
std::u16string deviceEntryLabel(const discovery::CastDeviceFields& device);
bool isRememberedDevice(const RememberedDevice& remembered, const discovery::CastDeviceFields& device);
// Keeps device as the one last chosen, in the window and in its file.
void rememberDevice(WindowParts& w, const discovery::CastDeviceFields& device);
// Shows each entry's label as its record is now, and chooses the device last chosen when it is listed while
// no entry is chosen. The window's tick calls it (GUI thread).
void refreshDeviceEntries(WindowParts& w);

// The address list's search (channel_search.cpp): the filter of the rows a query (UTF-8) and a group (ANSI;
// empty: every group) take, null when both are empty; the filter set from the search box and the group
// filter; and the group filter's entries ("全部", then each group once in list order) listed again.
std::function<bool(const ui::ListViewRow&)> channelFilter(std::string_view queryUtf8, std::string groupAnsi);
void filterChannels(WindowParts& w);
void listGroups(WindowParts& w);
// The dotted IPv4 address of a device: its ip, or before its description arrives the ip of its hostPort.
std::string deviceIpOf(const discovery::CastDeviceFields& device);

// push_command.cpp. While a push runs, the Push button is disabled and a further Push command is ignored; the
// exchange with the device (and a media-server restart) runs on a worker; at its end the button is enabled
// again and a failure is shown in the window's message boxes.
void handlePush(WindowParts& w);
// Zapping through the address list: a double click pushes its row (the only one selected then); while a row
// pushed last plays, step 1 or -1 (Page Down, Page Up) pushes the next or previous row the same way. A step
// past either end, or one while a push still runs, is taken and does nothing. zapList is false (the key is
// the view's own) when the last push was not of a list row.
void pushListRow(WindowParts& w, int row);
bool zapList(WindowParts& w, int step);
// The status shown when a channel that needs its own request headers is pushed straight to the device.
inline constexpr std::string_view kHeadersNotSentText = "电视无法发送该频道所需的请求头";

// local_file_commands.cpp
void handleLocalFile(WindowParts& w);
void handleDropFiles(WindowParts& w, const std::vector<ui::FilePath>& files);
// The index of the first file a user may push (server::isPushableFile: video, audio or image) in drop
// order; nullopt when none is.
std::optional<std::size_t> firstPushableFile(const std::vector<ui::FilePath>& files);
// "Video Files" (selected at first; every pushable extension of the media-type table) and "All Files".
std::vector<ui::FileFilter> videoFileFilters();

// device_commands.cpp: asks for a device's IP or IP:PORT, keeps it in the devices file (searched on every
// Search) and searches it at once by unicast; a bad address or a file that cannot take it is shown in a box.
void addDeviceByAddress(WindowParts& w);

// list_commands.cpp. After an import, a de-duplication, a removal of dead channels or a clear, the list is
// saved (saveList) so that the next start shows it.
void importLists(WindowParts& w);
void exportList(WindowParts& w);
void dedupeList(WindowParts& w);
void clearList(WindowParts& w);
// Writes the list to the user's list file: the rows are read here in one step, the file is written on a
// worker, which shows a failure in a box.
void saveList(WindowParts& w);
// Imports the given list files without a dialog (the command line).
void importListFiles(WindowParts& w, const std::vector<ui::FilePath>& files);

// check_commands.cpp. Check starts a channel check of every source of every row, or stops the one that runs;
// a row's verdict (alive when one of its sources is) lands in the state column as a mark of these kinds.
// Remove dead removes the rows marked dead.
inline constexpr int kMarkOk = 1;
inline constexpr int kMarkDead = 2;
inline constexpr int kMarkSkipped = 3;
inline constexpr int kMarkSlow = 4;
// The state column's word for a verdict in the window's language (正常, 失效, 跳过, 卡顿), with the check's
// detail as its tool tip (and an alive source's quality where it is known).
ui::ListViewMark checkMark(const check::CheckResult& result);
void toggleCheck(WindowParts& w);
bool checkRunning(const WindowParts& w);
// Stops a check that runs and lets it go (the window is closing).
void stopCheck(WindowParts& w);
void removeDeadChannels(WindowParts& w);
// The place of the first source of the row's channel (of this many) that the last check did not find dead;
// 0 without a check.
std::size_t firstLiveSource(const WindowParts& w, ui::RowId row, std::size_t sources);

// open_files.cpp: files given on the command line. Videos go the way of dropped files; lists (.m3u, .m3u8,
// .txt) are imported; anything else, or a file that does not exist, gets a message.
void openGivenFiles(WindowParts& w, const std::vector<ui::FilePath>& files);

// edit_commands.cpp
void paste(WindowParts& w);
void clear(WindowParts& w);

// main_window.cpp: a box with caption "ERROR" over the window (any thread; the box runs on the GUI thread).
void showError(const ui::Window& window, std::string_view utf8Text);
// Lists the local addresses anew and shows the current one.
void listLocalAddresses(WindowParts& w);

}  // namespace mivuno::app
