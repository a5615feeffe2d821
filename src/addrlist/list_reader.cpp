#include "addrlist/list_reader.h"

#include "addrlist/list_lines.h"
#include "addrlist/list_text.h"
#include "addrlist/m3u_list.h"
#include "addrlist/txt_list.h"
#include "http/header_text.h"
#include "platform/files.h"
#include "platform/path_text.h"
#include "platform/text.h"

#include <algorithm>
#include <memory>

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
    // At most a tenth may be control bytes: of 4096 bytes 409 pass and 410 do not. An empty text
    // passes.
    return control * 10 <= head.size();
}

namespace {

void parseInto(ListFileRead& out, ListKind kind, std::string_view text) {
    if (kind == ListKind::m3u8) {
        M3uList parsed = parseM3uList(text);
        out.headOk = parsed.headOk;
        out.list = std::move(parsed.list);
        return;
    }
    std::optional<std::vector<Channel>> parsed = parseTxtList(text);
    out.anyComma = parsed.has_value();
    if (parsed) out.list.channels = std::move(*parsed);
}

ListFileRead failedRead(platform::FileError error) {
    ListFileRead out;
    out.status = listFileStatusOf(error);
    out.reason = platform::utf8ToAnsi(error.reason());
    out.error = std::move(error);
    return out;
}

// A text in UTF-16 or UTF-32, read and decoded whole.
ListFileRead readWideFile(const std::string& path, ListKind kind) {
    ListFileBytes file = readListFile(path);
    if (file.status != ListFileStatus::ok) return failedRead(*file.error);
    ListFileRead out;
    std::string text = decodeListText(file.bytes);
    std::string().swap(file.bytes);  // frees them (an assigned empty string would keep the buffer)
    out.looksLikeText = looksLikeText(text);
    if (m3uHeadAt(text) != std::string_view::npos) kind = ListKind::m3u8;
    out.kind = kind == ListKind::none ? ListKind::txt : kind;
    parseInto(out, out.kind, text);
    return out;
}

// Why a read in pieces starts again from the file's start.
enum class Restart {
    none,
    notUtf8,  // unmarked bytes that are no UTF-8: code page 936
    lf,       // an LF after pieces cut at CR: the lines end at LF
};

// One read of a file of UTF-8 or code page 936 in pieces of whole lines, each decoded and parsed at once.
Restart readInPieces(const std::string& path, ListKind kind, bool marked, bool utf8, char lineEnd,
                     std::size_t pieceBytes, ListFileRead& out) {
    std::unique_ptr<M3uReader> m3u;
    std::unique_ptr<TxtReader> txt;
    Restart restart = Restart::none;
    std::size_t skip = marked ? 3 : 0;
    std::string pending;  // bytes after the last line end
    auto take = [&](std::string_view bytes) {
        if (lineEnd == '\r' && bytes.find('\n') != std::string_view::npos) restart = Restart::lf;
        if (!marked && utf8 && !platform::isUtf8(bytes)) restart = Restart::notUtf8;
        if (restart != Restart::none) return false;
        std::string text = decodeListPiece(bytes, utf8);
        if (!m3u && !txt) {
            // The first piece tells the form.
            if (m3uHeadAt(text) != std::string_view::npos) kind = ListKind::m3u8;
            out.kind = kind == ListKind::none ? ListKind::txt : kind;
            if (out.kind == ListKind::m3u8) {
                m3u = std::make_unique<M3uReader>(lineEnd);
            } else {
                txt = std::make_unique<TxtReader>(lineEnd);
            }
        }
        if (m3u) {
            m3u->read(std::move(text));
        } else {
            txt->read(text);
        }
        return true;
    };
    std::optional<platform::FileError> failed =
        platform::readRegularFilePieces(path, kMaxListFileBytes, pieceBytes, [&](std::string_view piece) {
            const std::size_t dropped = std::min(skip, piece.size());
            piece.remove_prefix(dropped);
            skip -= dropped;
            const std::size_t searched = pending.size();
            pending.append(piece);
            // Only the bytes just added can hold the last line end: those before it held none.
            const std::size_t end = std::string_view(pending).substr(searched).rfind(lineEnd);
            if (end == std::string_view::npos) return true;
            const bool more = take(std::string_view(pending).substr(0, searched + end + 1));
            pending.erase(0, searched + end + 1);
            return more;
        });
    if (failed) {
        out = failedRead(*failed);
        return Restart::none;
    }
    if (restart == Restart::none && (!pending.empty() || (!m3u && !txt))) take(pending);
    if (restart != Restart::none) return restart;
    if (m3u) {
        M3uList parsed = m3u->finish();
        out.headOk = parsed.headOk;
        out.list = std::move(parsed.list);
    } else {
        std::optional<std::vector<Channel>> parsed = txt->finish();
        out.anyComma = parsed.has_value();
        if (parsed) out.list.channels = std::move(*parsed);
    }
    return Restart::none;
}

}  // namespace

ListFileRead readChannelFile(const std::string& path, ListKind kind, std::size_t pieceBytes) {
    // The first bytes tell the encoding and whether it is text at all.
    std::string head;
    if (std::optional<platform::FileError> failed =
            platform::readRegularFilePieces(path, kMaxListFileBytes, 4096, [&head](std::string_view piece) {
                head.assign(piece);
                return false;
            }))
        return failedRead(*failed);
    const ListTextMark encoding = listTextEncoding(head);
    if (encoding != ListTextMark::none && encoding != ListTextMark::utf8) return readWideFile(path, kind);
    // The rest is read a piece at a time, so that the whole text is never held beside the channels.
    bool utf8 = true;
    char lineEnd = listLineEnd(head);
    for (;;) {
        ListFileRead out;
        out.looksLikeText = looksLikeText(head);
        const Restart restart =
            readInPieces(path, kind, encoding == ListTextMark::utf8, utf8, lineEnd, pieceBytes, out);
        if (restart == Restart::none) return out;
        if (restart == Restart::notUtf8) utf8 = false;
        if (restart == Restart::lf) lineEnd = '\n';
    }
}

std::string listFileMessage(const ListFileRead& read) {
    ListFileBytes failed;
    failed.status = read.status;
    failed.reason = read.reason;
    return listFileMessage(failed);
}

}  // namespace mivuno::addrlist
