/*
 * Completes a typed save name that holds no dot, from the chosen filter's pattern or else from the
 * caller's default.
 */
#include "addrlist/file_chooser.h"

#include "platform/path_text.h"

namespace mivuno::addrlist {

std::string withDefaultExtension(std::string_view path, const FileFilter* chosen,
                                 std::string_view defaultExtension) {
    std::string out(path);
    std::string_view name = platform::pathName(path);
    if (name.empty() || name.find('.') != std::string_view::npos) return out;
    std::string_view ext = defaultExtension;
    if (chosen) {
        std::string_view p = chosen->pattern;
        // "*.txt" gives "txt"; "*.*" and "*.m3u8;*.m3u" have a '*' or ';' past the first two
        // characters and leave the default in force.
        if (p.size() > 2 && p.substr(0, 2) == "*." && p.find_first_of(";*", 2) == std::string_view::npos) {
            ext = p.substr(2);
        }
    }
    if (ext.empty()) return out;
    out += '.';
    out += ext;
    return out;
}

}  // namespace mivuno::addrlist
