// A path that the window system hands over (a dropped file, a dialog's choice), in both forms callers use:
// the native (UTF-8) path that opens the file, and its ANSI (code page 936) text as the window shows it.
#pragma once

#include <string>
#include <string_view>

class QString;

namespace mivuno::ui {

struct FilePath {
    std::string native;
    // Characters code page 936 cannot hold become "?", so only native is sure to open the file.
    std::string ansi;

    bool operator==(const FilePath&) const = default;
};

FilePath filePathFromNative(std::string_view native);
FilePath filePathFromQt(const QString& path);

}  // namespace mivuno::ui
