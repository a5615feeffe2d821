/*
 * Builds the candidate paths for a list file, picks the first that exists, and moves a file's
 * parsed channels to the front of the rows. The built-in channels stand in only when the file
 * cannot be opened.
 */
#include "addrlist/address_list_load.h"

#include "addrlist/builtin_channels.h"
#include "addrlist/list_reader.h"
#include "platform/files.h"
#include "platform/folder.h"
#include "platform/path_text.h"
#include "platform/user_folders.h"

namespace mivuno::addrlist {

std::string userListFilePath() {
    std::string data = platform::userFolder(platform::UserFolder::data);
    if (data.empty()) return {};
    return data + "/mivuno/" + kListFileName;
}

std::string fullListFilePath(const std::string& listFilePath) {
    return platform::pathBeside(listFilePath, kFullListFileName);
}

std::vector<std::string> listFilePaths() {
    std::vector<std::string> paths;
    // The executable's folder is added even when the user has no data folder, so the result is
    // never empty and defaultListFilePath can call back() on it.
    for (std::string txt : {userListFilePath(), platform::executableDir() + "/" + kListFileName}) {
        if (txt.empty()) continue;
        // The M3U8 path goes first to win over the TXT one, and is made before txt is moved from.
        paths.push_back(fullListFilePath(txt));
        paths.push_back(std::move(txt));
    }
    return paths;
}

std::string defaultListFilePath() {
    std::vector<std::string> paths = listFilePaths();
    for (const std::string& path : paths)
        if (platform::isRegularFile(path)) return path;
    return paths.back();
}

int loadAddressList(RowList& rows, platform::MessageSink& messages, const std::string& listFilePath,
                    ListHead* head) {
    ListFileRead read = readChannelFile(listFilePath, ListKind::none);
    // Here -1 comes back with rows filled, so the result alone does not mean an empty list.
    if (read.status == ListFileStatus::cannotOpen) {
        rows.insertRows(0, builtinChannels());
        return -1;
    }
    if (read.status != ListFileStatus::ok) {
        messages.showMessage(listFileMessage(read), kListErrorCaption);
        return -1;
    }
    if (read.list.channels.empty()) return -1;
    if (head) *head = std::move(read.list.head);
    rows.insertRows(0, std::move(read.list.channels));
    return 0;
}

}  // namespace mivuno::addrlist
