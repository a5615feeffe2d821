#include "addrlist/list_export.h"

#include "addrlist/ascii_runs.h"
#include "addrlist/list_file.h"
#include "platform/files.h"
#include "platform/text.h"

#include <fcntl.h>
#include <unistd.h>

namespace mivuno::addrlist {

namespace {

const std::vector<FileFilter>& exportFilters() {
    static const std::vector<FileFilter> filters = {
        {"All Files (*.*)", "*.*"},
        {"Text Files (*.txt)", "*.txt"},
        {"M3U8 Files (*.m3u8)", "*.m3u8"},
    };
    return filters;
}

std::size_t textBytes(const std::vector<ListRow>& rows, std::size_t perRow) {
    std::size_t n = 0;
    for (const ListRow& r : rows) n += r.name.size() + r.address.size() + perRow;
    return n;
}

// Opens the file for writing, creating it when it is missing, to learn whether it can be written there at all
// before its new bytes are put in place.
bool canCreate(const std::string& path) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

}  // namespace

ListKind exportKindOf(std::string_view path) {
    auto dot = path.rfind('.');
    if (dot == std::string_view::npos) return ListKind::none;
    std::string_view rest = path.substr(dot + 1);
    if (rest == "txt") return ListKind::txt;
    if (rest == "m3u8") return ListKind::m3u8;
    return ListKind::none;
}

std::string formatTxtList(const std::vector<ListRow>& rows) {
    std::string ansi;
    ansi.reserve(textBytes(rows, 3));
    for (const ListRow& r : rows) {
        ansi += r.name;
        ansi += ',';
        ansi += r.address;
        ansi += "\r\n";
    }
    return listAnsiToUtf8(ansi);
}

std::string formatM3u8List(const std::vector<ListRow>& rows) {
    std::string ansi = "#EXTM3U\r\n";
    ansi.reserve(textBytes(rows, 17) + ansi.size());
    for (const ListRow& r : rows) {
        ansi += "#EXTINF:-1 ,";
        ansi += r.name;
        ansi += "\r\n";
        ansi += r.address;
        ansi += "\r\n";
    }
    return listAnsiToUtf8(ansi);
}

ExportResult exportListTo(RowList& rows, const std::string& path, platform::MessageSink& messages) {
    int total = rows.count();
    if (!canCreate(path)) {
        messages.showMessage(platform::utf8ToAnsi("找不到文件"), kListErrorCaption);
        return ExportResult::createFailed;
    }
    std::string bytes;
    switch (exportKindOf(path)) {
        case ListKind::txt:
            bytes = formatTxtList(rows.readRows(0, total));
            break;
        case ListKind::m3u8:
            bytes = formatM3u8List(rows.readRows(0, total));
            break;
        case ListKind::none:
            break;
    }
    if (!platform::writeWholeFile(path, bytes)) {
        messages.showMessage("Cannot write file", kListErrorCaption);
        return ExportResult::writeFailed;
    }
    return ExportResult::written;
}

ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages) {
    std::optional<SaveChoice> choice = chooser.saveFile(exportFilters(), 0, "txt");
    if (!choice) return ExportResult::cancelled;
    return exportListTo(rows, choice->path, messages);
}

}  // namespace mivuno::addrlist
