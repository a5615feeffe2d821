#include "addrlist/address_list_load.h"

#include "addrlist/builtin_channels.h"
#include "addrlist/list_file.h"
#include "addrlist/list_text.h"
#include "addrlist/txt_rows.h"
#include "platform/files.h"

namespace mivuno::addrlist {

std::string defaultListFilePath() {
    return platform::executableDir() + "/tevaro.txt";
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
    std::optional<std::vector<ListRow>> parsed = parseTxtRows(text);
    if (!parsed) return -1;
    rows.insertRows(0, std::move(*parsed));
    return 0;
}

}  // namespace mivuno::addrlist
