#include "addrlist/list_export.h"

#include "addrlist/ascii_runs.h"
#include "addrlist/list_file.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"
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

}  // namespace

std::string formatTxtList(const std::vector<Channel>& channels) {
    return listAnsiToUtf8(formatTxtText(channels));
}

std::string formatM3u8List(const ChannelList& list) {
    return listAnsiToUtf8(formatM3uText(list));
}

ExportResult exportListTo(RowList& rows, const std::string& path, platform::MessageSink& messages,
                          const ListHead& head) {
    const ListKind kind = listKindOf(path);
    if (kind == ListKind::none) {
        messages.showMessage(kExportKindMessage, kListErrorCaption);
        return ExportResult::unknownKind;
    }
    ChannelList all{head, rows.readRows(0, rows.count())};
    std::string bytes = kind == ListKind::txt ? formatTxtList(all.channels) : formatM3u8List(all);
    all = ChannelList();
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

ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages,
                        const ListHead& head) {
    std::optional<SaveChoice> choice = chooser.saveFile(exportFilters(), 0, "txt");
    if (!choice) return ExportResult::cancelled;
    return exportListTo(rows, choice->path, messages, head);
}

}  // namespace mivuno::addrlist
