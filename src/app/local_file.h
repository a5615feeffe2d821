// Local video files: which files count as videos (by extension, letter case ignored) and the filters of the
// open dialog that picks one.
#pragma once

#include "ui/file_dialog.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace mivuno::app {

// The extension of a path: from the last '.' of its file name (the part after the last '/') on, dot
// included; empty when the file name has no '.'.
std::string_view extensionOf(std::string_view path);

// True for the extensions .mkv, .mp4, .m4v, .mov and .webm in any letter case.
bool isVideoFile(std::string_view path);

// The index of the first video file in drop order; nullopt when none is.
std::optional<std::size_t> firstVideoFile(const std::vector<ui::FilePath>& files);

// "Video Files" (selected at first) and "All Files".
std::vector<ui::FileFilter> videoFileFilters();

}  // namespace mivuno::app
