/*
 * Tells video files by the extension of their path alone, without opening them. The drop search
 * asks isVideoFile about one path after another, and that compares extensionOf's result with one
 * fixed table.
 */
#include "app/local_file.h"

#include <array>

namespace mivuno::app {
namespace {

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // Folds only ASCII letters, so the result does not depend on the locale.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

constexpr std::array<std::string_view, 5> kVideoExtensions = {".mkv", ".mp4", ".m4v", ".mov", ".webm"};

}  // namespace

std::string_view extensionOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Searching the name, not the path, keeps folder dots out: "/a.b/clip" gives an empty view,
    // "/a/x.y.MKV" gives ".MKV".
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

bool isVideoFile(std::string_view path) {
    const std::string_view extension = extensionOf(path);
    for (std::string_view video : kVideoExtensions)
        if (equalsIgnoringCase(extension, video)) return true;
    return false;
}

std::optional<std::size_t> firstVideoFile(const std::vector<ui::FilePath>& files) {
    for (std::size_t i = 0; i < files.size(); ++i)
        if (isVideoFile(files[i].native)) return i;
    return std::nullopt;
}

std::vector<ui::FileFilter> videoFileFilters() {
    // These patterns repeat kVideoExtensions by hand, so a new extension has to be added in both
    // places.
    return {{"Video Files (*.mkv;*.mp4;*.m4v;*.mov;*.webm)", "*.mkv;*.mp4;*.m4v;*.mov;*.webm"},
            {"All Files (*.*)", "*.*"}};
}

}  // namespace mivuno::app
