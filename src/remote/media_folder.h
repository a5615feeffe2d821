// The media folder whose files the remote page may push: the names listed in it, and the resolution of a
// name the page sends to a file that really lies inside the folder (symbolic links followed, so that none
// leads out).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::remote {

enum class Resolution {
    inside,   // a regular file inside the folder: path holds its real path
    outside,  // the name, or a link on its way, leads out of the folder (or is absolute, or has "..")
    missing,  // nothing there, or not a regular file, or no folder was given
};

struct ResolvedFile {
    Resolution resolution = Resolution::missing;
    std::string path;
};

class MediaFolder {
  public:
    // folder: a path to a folder (native UTF-8); empty or unresolvable gives a folder that holds nothing.
    explicit MediaFolder(const std::string& folder);

    bool valid() const { return !root_.empty(); }
    // The folder's real path (no links, no trailing '/').
    const std::string& root() const { return root_; }

    // The file the relative name stands for, when its real path lies under the folder's real path.
    ResolvedFile resolve(std::string_view relativeName) const;

    // The regular files under the folder (links followed only where they stay inside), as relative names
    // sorted by byte, walking at most maxDepth folders deep, at most maxFiles of them.
    std::vector<std::string> list(std::size_t maxFiles = 2000, int maxDepth = 4) const;

  private:
    std::string root_;
};

}  // namespace mivuno::remote
