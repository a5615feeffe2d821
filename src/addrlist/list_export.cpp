#include "addrlist/list_export.h"

#include "addrlist/ascii_runs.h"
#include "addrlist/list_file.h"
#include "platform/files.h"
#include "platform/text.h"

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
    const ListKind kind = exportKindOf(path);
    if (kind == ListKind::none) {
        messages.showMessage(kExportKindMessage, kListErrorCaption);
        return ExportResult::unknownKind;
    }
    std::vector<ListRow> all = rows.readRows(0, rows.count());
    std::string bytes = kind == ListKind::txt ? formatTxtList(all) : formatM3u8List(all);
    all = std::vector<ListRow>();
    std::optional<platform::FileError> failed = platform::replaceFileAtomically(path, bytes);
    if (!failed) return ExportResult::written;
    switch (failed->step) {
        case platform::FileStep::create:
        case platform::FileStep::link:
        case platform::FileStep::open:
        case platform::FileStep::folder:
            messages.showMessage(platform::utf8ToAnsi("找不到文件"), kListErrorCaption);
            return ExportResult::createFailed;
        default:
            break;
    }
    std::string reason = failed->code != 0 ? failed->reason() : std::string("not a regular file");
    messages.showMessage("Cannot write file: " + platform::utf8ToAnsi(reason), kListErrorCaption);
    return ExportResult::writeFailed;
}

ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages) {
    std::optional<SaveChoice> choice = chooser.saveFile(exportFilters(), 0, "txt");
    if (!choice) return ExportResult::cancelled;
    return exportListTo(rows, choice->path, messages);
}

}  // namespace mivuno::addrlist
