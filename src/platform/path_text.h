// The text of a path, with '/' as the only separator: the folder that holds it and the name after its last
// '/'. Pure text work; nothing is asked of the file system.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::platform {

// The folder of path: its text before the last '/'; "/" for a name right under the root, "." for a path
// without '/'. "a/b/c" gives "a/b", "/c" gives "/", "c" gives ".", "a/" gives "a".
std::string_view pathFolder(std::string_view path);

// The name after the last '/' of path; path itself when it holds no '/'; "" when it ends in '/'.
std::string_view pathName(std::string_view path);

// The path of name in the folder of path: path's text up to and including its last '/', then name; name alone
// when path holds no '/'. "a/b.mkv" and "b.srt" give "a/b.srt".
std::string pathBeside(std::string_view path, std::string_view name);

}  // namespace mivuno::platform
