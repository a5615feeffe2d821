#include "addrlist/list_import.h"

#include "addrlist/list_file.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u8_rows.h"
#include "addrlist/txt_rows.h"
#include "http/header_text.h"
#include "platform/text.h"

namespace mivuno::addrlist {

namespace {

const std::vector<FileFilter>& importFilters() {
    static const std::vector<FileFilter> filters = {
        {"All Files", "*.*"},
        {"M3U8/TXT Files (*.m3u8;*.m3u;*.txt)", "*.m3u8;*.m3u;*.txt"},
    };
    return filters;
}

}  // namespace

ListKind importKindOf(std::string_view path) {
    auto slash = path.rfind('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos) return ListKind::none;
    std::string_view ext = name.substr(dot);
    if (http::equalsIgnoringCase(ext, ".m3u8") || http::equalsIgnoringCase(ext, ".m3u"))
        return ListKind::m3u8;
    if (http::equalsIgnoringCase(ext, ".txt")) return ListKind::txt;
    return ListKind::none;
}

ImportResult importLists(RowList& rows, FileChooser& chooser, platform::MessageSink& messages) {
    std::optional<std::vector<std::string>> picked = chooser.openFiles(importFilters(), 1);
    if (!picked) return {ImportEnd::cancelled, {}};
    for (const std::string& path : *picked) {
        ListFileBytes file = readListFile(path);
        if (file.status != ListFileStatus::ok) {
            std::string text = file.status == ListFileStatus::cannotOpen
                                   ? platform::utf8ToAnsi("找不到文件11111")
                                   : listFileMessage(file);
            messages.showMessage(text, kListErrorCaption);
            return {ImportEnd::fileFailed, path};
        }
        // Every file is read and decoded first, whatever its kind.
        std::string text = decodeListText(file.bytes);
        file.bytes = std::string();
        switch (importKindOf(path)) {
            case ListKind::m3u8: {
                M3u8Rows parsed = parseM3u8Rows(text);
                if (!parsed.headOk) messages.showMessage("File head error", kListErrorCaption);
                rows.insertRows(0, std::move(parsed.rows));
                break;
            }
            case ListKind::txt: {
                std::optional<std::vector<ListRow>> parsed = parseTxtRows(text);
                if (!parsed) return {ImportEnd::fileWithoutRows, path};
                rows.insertRows(0, std::move(*parsed));
                break;
            }
            case ListKind::none:
                break;
        }
    }
    return {ImportEnd::allRead, {}};
}

}  // namespace mivuno::addrlist
