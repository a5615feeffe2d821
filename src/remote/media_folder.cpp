#include "remote/media_folder.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace mivuno::remote {
namespace {

namespace fs = std::filesystem;

// True when path is root itself or lies below it (both real paths).
bool under(const std::string& path, const std::string& root) {
    return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
}

}  // namespace

MediaFolder::MediaFolder(const std::string& folder) {
    if (folder.empty()) return;
    std::error_code error;
    const fs::path real = fs::canonical(folder, error);
    if (error || !fs::is_directory(real, error) || error) return;
    root_ = real.string();
    if (root_ == "/") root_.clear();  // the whole file system is no media folder
}

ResolvedFile MediaFolder::resolve(std::string_view relativeName) const {
    ResolvedFile out;
    if (!valid() || relativeName.empty()) return out;
    const fs::path name{std::string(relativeName)};
    if (name.is_absolute() || relativeName.find('\0') != std::string_view::npos) {
        out.resolution = Resolution::outside;
        return out;
    }
    for (const fs::path& part : name) {
        if (part == "..") {
            out.resolution = Resolution::outside;
            return out;
        }
    }
    std::error_code error;
    const fs::path real = fs::canonical(fs::path(root_) / name, error);
    if (error) return out;  // missing, or a link that leads nowhere
    if (!under(real.string(), root_)) {
        out.resolution = Resolution::outside;
        return out;
    }
    if (!fs::is_regular_file(real, error) || error) return out;
    out.resolution = Resolution::inside;
    out.path = real.string();
    return out;
}

std::vector<std::string> MediaFolder::list(std::size_t maxFiles, int maxDepth) const {
    std::vector<std::string> out;
    if (!valid()) return out;
    std::error_code error;
    fs::recursive_directory_iterator walk(root_, fs::directory_options::skip_permission_denied, error);
    for (; !error && walk != fs::recursive_directory_iterator() && out.size() < maxFiles;
         walk.increment(error)) {
        // Hidden files and folders (".thumbnails", a player's ".resume") are no media to push.
        if (walk->path().filename().string().front() == '.') {
            walk.disable_recursion_pending();
            continue;
        }
        if (walk.depth() >= maxDepth) walk.disable_recursion_pending();
        // Lexically: the name as it stands in the folder, a link's own name and not its target's.
        const std::string relative = walk->path().lexically_relative(root_).string();
        if (resolve(relative).resolution == Resolution::inside) out.push_back(relative);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace mivuno::remote
