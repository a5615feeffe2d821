#include "addrlist/list_reader.h"

#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"
#include "http/header_text.h"
#include "platform/path_text.h"

namespace mivuno::addrlist {

ListKind listKindOf(std::string_view path) {
    const std::string_view name = platform::pathName(path);
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return ListKind::none;
    const std::string_view ext = name.substr(dot);
    if (http::equalsIgnoringCase(ext, ".m3u8") || http::equalsIgnoringCase(ext, ".m3u"))
        return ListKind::m3u8;
    if (http::equalsIgnoringCase(ext, ".txt")) return ListKind::txt;
    return ListKind::none;
}

bool looksLikeText(std::string_view bytes) {
    constexpr std::size_t kLooked = 4096;
    const std::string_view head = bytes.substr(0, kLooked);
    std::size_t control = 0;
    for (char c : head) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != '\f' && c != '\x1b') ++control;
    }
    return control * 10 <= head.size();
}

ListFileRead readChannelFile(const std::string& path, ListKind kind) {
    ListFileRead out;
    ListFileBytes file = readListFile(path);
    if (file.status != ListFileStatus::ok) {
        out.status = file.status;
        out.reason = std::move(file.reason);
        out.error = std::move(file.error);
        return out;
    }
    std::string text = decodeListText(file.bytes);
    const ListTextMark encoding = listTextEncoding(file.bytes);
    const bool wide = encoding != ListTextMark::none && encoding != ListTextMark::utf8;
    out.looksLikeText = looksLikeText(wide ? std::string_view(text) : std::string_view(file.bytes));
    std::string().swap(file.bytes);  // frees them (an assigned empty string would keep the buffer)
    if (m3uHeadAt(text) != std::string_view::npos) kind = ListKind::m3u8;
    if (kind == ListKind::none) kind = ListKind::txt;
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
