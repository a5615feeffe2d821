/*
 * Brings the picked files into the list one after another and stops at the first that fails.
 * importLists asks for the paths; importListFiles reads each file, merges its head and inserts its
 * rows. Nothing is rolled back: what earlier files added to rows and head stays when a later one
 * ends the import.
 */
#include "addrlist/list_import.h"

#include "platform/text.h"

#include <algorithm>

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

ImportResult importListFiles(RowList& rows, const std::vector<std::string>& paths,
                             platform::MessageSink& messages, ListHead* head) {
    for (const std::string& path : paths) {
        // Every file is read and decoded first, whatever its kind.
        const ListKind kind = listKindOf(path);
        // A file of neither kind is read as TXT, so a failure to read it still ends the import;
        // once read, it is skipped below.
        ListFileRead read = readChannelFile(path, kind == ListKind::none ? ListKind::txt : kind);
        if (read.status != ListFileStatus::ok) {
            std::string text = read.status == ListFileStatus::cannotOpen
                                   ? platform::utf8ToAnsi("找不到文件11111")
                                   : listFileMessage(read);
            messages.showMessage(text, kListErrorCaption);
            return {ImportEnd::fileFailed, path, std::move(read.error)};
        }
        if (kind == ListKind::none) continue;
        if (kind == ListKind::txt && !read.anyComma) return {ImportEnd::fileWithoutRows, path, {}};
        if (!read.headOk) messages.showMessage("File head error", kListErrorCaption);
        if (head) {
            for (Attribute& a : read.list.head.attributes) {
                // head grows during the loop, so the first value of a key wins, also between two
                // files of one import.
                bool known = std::any_of(head->attributes.begin(), head->attributes.end(),
                                         [&](const Attribute& h) { return h.key == a.key; });
                if (!known) head->attributes.push_back(std::move(a));
            }
            for (std::string& line : read.list.head.closingLines)
                head->closingLines.push_back(std::move(line));
        }
        // The last file read ends up on top: importing A, then B leaves B's rows, A's rows, then
        // the old ones.
        rows.insertRows(0, std::move(read.list.channels));
    }
    return {ImportEnd::allRead, {}, {}};
}

ImportResult importLists(RowList& rows, FileChooser& chooser, platform::MessageSink& messages,
                         ListHead* head) {
    std::optional<std::vector<std::string>> picked = chooser.openFiles(importFilters(), 1);
    if (!picked) return {ImportEnd::cancelled, {}, {}};
    return importListFiles(rows, *picked, messages, head);
}

}  // namespace mivuno::addrlist
