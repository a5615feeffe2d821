// The modal open and save dialogs, and hooks through which a test answers them at once instead of a person.
#pragma once

#include "ui/file_path.h"
#include "ui/window.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::ui {

struct FileFilter {
    std::string name;     // shown to the user (ANSI)
    std::string pattern;  // "*.*", "*.txt", or several joined by ';' ("*.mkv;*.mp4")
};

struct OpenFileRequest {
    std::vector<FileFilter> filters;
    int filterIndex = 0;   // the filter selected at first, from 0
    bool several = false;  // the user may pick several files
};

struct SaveFileRequest {
    std::vector<FileFilter> filters;
    int filterIndex = 0;
    // Added to a name typed without an extension while the chosen filter names no single extension of its own
    // (with a filter such as "*.m3u8", that extension is added). Empty: nothing is added.
    std::string defaultExtension;
};

struct SavedFile {
    FilePath path;
    int filterIndex = 0;  // the filter chosen when the dialog closed
};

// The user picks existing files; their paths in the dialog's order, or nullopt when cancelled. Any thread;
// the dialog runs on the GUI thread over owner (an empty handle: no owner) while the caller waits.
std::optional<std::vector<FilePath>> openFileDialog(const Window& owner, const OpenFileRequest& request);

// The user names a file to write; the dialog asks before an existing file is overwritten. nullopt: cancelled.
std::optional<SavedFile> saveFileDialog(const Window& owner, const SaveFileRequest& request);

// While a hook is set, the dialog is not shown: the hook's answer (on the GUI thread) is the dialog's result.
// An empty function removes the hook.
void setOpenDialogHook(std::function<std::optional<std::vector<FilePath>>(const OpenFileRequest&)> hook);
void setSaveDialogHook(std::function<std::optional<SavedFile>(const SaveFileRequest&)> hook);

}  // namespace mivuno::ui
