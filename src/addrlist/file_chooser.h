// The file-chooser port: the modal open and save dialogs of the import and the export (a scripted answer in
// mivuno-cli and the tests). Called on the thread that runs the import or export (the GUI thread in the
// window).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

struct FileFilter {
    std::string name;     // shown to the user (ANSI)
    std::string pattern;  // "*.*", "*.txt", or several joined by ';'
};

struct SaveChoice {
    std::string path;     // native file-system path
    int filterIndex = 0;  // the filter chosen when the dialog closed, counted from 0
};

class FileChooser {
  public:
    virtual ~FileChooser() = default;

    // Lets the user pick one or more existing files; filterIndex (from 0) is the filter selected at first.
    // Returns native file-system paths in the order the dialog gives them, or nullopt when cancelled.
    virtual std::optional<std::vector<std::string>> openFiles(const std::vector<FileFilter>& filters,
                                                              int filterIndex) = 0;

    // Lets the user name one file to write. The dialog asks before an existing file is overwritten. A name
    // typed without an extension gets one before that question (see withDefaultExtension). nullopt:
    // cancelled.
    virtual std::optional<SaveChoice> saveFile(const std::vector<FileFilter>& filters, int filterIndex,
                                               const std::string& defaultExtension) = 0;
};

// The name a save dialog settles on for a typed path: when the file name (after the last '/') holds no '.',
// the extension of the chosen filter is added when its pattern is a single "*.EXT" other than "*.*", else
// defaultExtension. Any other path is returned as it is.
std::string withDefaultExtension(std::string_view path, const FileFilter* chosen,
                                 std::string_view defaultExtension);

}  // namespace mivuno::addrlist
