/*
 * Pairs a path's native bytes with its code page 936 text, starting from UTF-8 or a Qt string.
 */
#include "ui/file_path.h"

#include "platform/text.h"
#include "ui/ansi_text.h"

#include <QFile>

namespace mivuno::ui {

FilePath filePathFromNative(std::string_view native) {
    return FilePath{std::string(native), platform::utf8ToAnsi(native)};
}

FilePath filePathFromQt(const QString& path) {
    return FilePath{QFile::encodeName(path).toStdString(), toAnsi(path)};
}

}  // namespace mivuno::ui
