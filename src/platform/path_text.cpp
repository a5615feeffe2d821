/*
 * Cuts paths at their last '/'; the views returned point into the caller's text or a literal, so
 * that text must outlive them.
 */
#include "platform/path_text.h"

namespace mivuno::platform {

std::string_view pathFolder(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    // Without this case "/c" would give an empty text, not the root.
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string_view pathName(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string pathBeside(std::string_view path, std::string_view name) {
    const std::size_t slash = path.rfind('/');
    std::string out(slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1));
    out += name;
    return out;
}

}  // namespace mivuno::platform
