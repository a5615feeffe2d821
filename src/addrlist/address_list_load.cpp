#include "addrlist/address_list_load.h"

#include "addrlist/builtin_channels.h"
#include "addrlist/list_file.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u8_rows.h"
#include "addrlist/txt_rows.h"
#include "platform/files.h"
#include "platform/folder.h"
#include "platform/user_folders.h"

namespace mivuno::addrlist {

std::string userListFilePath() {
    std::string data = platform::userFolder(platform::UserFolder::data);
    if (data.empty()) return {};
    return data + "/mivuno/" + kListFileName;
}

std::vector<std::string> listFilePaths() {
    std::vector<std::string> paths;
    if (std::string user = userListFilePath(); !user.empty()) paths.push_back(std::move(user));
    paths.push_back(platform::executableDir() + "/" + kListFileName);
    return paths;
}

std::string defaultListFilePath() {
    std::vector<std::string> paths = listFilePaths();
    for (const std::string& path : paths)
        if (platform::isRegularFile(path)) return path;
    return paths.back();
}

int loadAddressList(RowList& rows, platform::MessageSink& messages, const std::string& listFilePath) {
    ListFileBytes file = readListFile(listFilePath);
    if (file.status == ListFileStatus::cannotOpen) {
        rows.insertRows(0, builtinChannels());
        return -1;
    }
    if (file.status != ListFileStatus::ok) {
        messages.showMessage(listFileMessage(file), kListErrorCaption);
        return -1;
    }
    std::string text = decodeListText(file.bytes);
    file.bytes = std::string();
    if (text.rfind("#EXTM3U", 0) == 0) {
        M3u8Rows parsed = parseM3u8Rows(text);
        if (parsed.rows.empty()) return -1;
        rows.insertRows(0, std::move(parsed.rows));
        return 0;
    }
    std::optional<std::vector<ListRow>> parsed = parseTxtRows(text);
    if (!parsed) return -1;
    rows.insertRows(0, std::move(*parsed));
    return 0;
}

}  // namespace mivuno::addrlist
