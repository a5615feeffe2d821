#include "addrlist/list_reader.h"

#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"

namespace mivuno::addrlist {

ListFileRead readChannelFile(const std::string& path, ListKind kind) {
    ListFileRead out;
    ListFileBytes file = readListFile(path);
    if (file.status != ListFileStatus::ok) {
        out.status = file.status;
        out.reason = std::move(file.reason);
        return out;
    }
    std::string text = decodeListText(file.bytes);
    file.bytes = std::string();
    if (kind == ListKind::none) kind = text.rfind("#EXTM3U", 0) == 0 ? ListKind::m3u8 : ListKind::txt;
    out.kind = kind;
    if (kind == ListKind::m3u8) {
        M3uList parsed = parseM3uList(text);
        out.headOk = parsed.headOk;
        out.list = std::move(parsed.list);
        return out;
    }
    std::optional<std::vector<Channel>> parsed = parseTxtList(text);
    out.anyComma = parsed.has_value();
    if (parsed) out.list.channels = std::move(*parsed);
    return out;
}

std::string listFileMessage(const ListFileRead& read) {
    ListFileBytes failed;
    failed.status = read.status;
    failed.reason = read.reason;
    return listFileMessage(failed);
}

}  // namespace mivuno::addrlist
