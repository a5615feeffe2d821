// The handlers behind the main window's commands, free functions over its parts, one file per group:
// search_commands.cpp (Search, device selection), push_command.cpp (Push), local_file_commands.cpp (Local,
// dropped files), list_commands.cpp (Import, Export, De-duplicate, Clear list), edit_commands.cpp (Paste,
// Clear). Each runs on the GUI thread and returns without waiting on the network.
#pragma once

#include "app/window_parts.h"
#include "ui/file_dialog.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::app {

// search_commands.cpp
void handleSearch(WindowParts& w);
void startDiscovery(WindowParts& w);
void handleDeviceSelection(WindowParts& w);
// The dotted IPv4 address of a device: its ip, or before its description arrives the ip of its hostPort.
std::string deviceIpOf(const discovery::CastDeviceFields& device);

// push_command.cpp. While a push runs, the Push button is disabled and a further Push command is ignored; the
// exchange with the device (and a media-server restart) runs on a worker that shows its messages through
// the window's message boxes and enables the button again at its end.
void handlePush(WindowParts& w);

// local_file_commands.cpp
void handleLocalFile(WindowParts& w);
void handleDropFiles(WindowParts& w, const std::vector<ui::FilePath>& files);
// The index of the first video file in drop order; nullopt when none is.
std::optional<std::size_t> firstVideoFile(const std::vector<ui::FilePath>& files);
// "Video Files" (selected at first) and "All Files".
std::vector<ui::FileFilter> videoFileFilters();

// list_commands.cpp
void importLists(WindowParts& w);
void exportList(WindowParts& w);
void dedupeList(WindowParts& w);
void clearList(WindowParts& w);

// edit_commands.cpp
void paste(WindowParts& w);
void clear(WindowParts& w);

// main_window.cpp: a box with caption "ERROR" over the window (any thread; the box runs on the GUI thread).
void showError(const ui::Window& window, std::string_view utf8Text);
// Lists the local addresses anew and shows the current one.
void listLocalAddresses(WindowParts& w);

}  // namespace mivuno::app
