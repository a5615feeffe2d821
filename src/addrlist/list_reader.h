// The one reader of list files, for the window's start and import and for mivuno-cli alike: a file read
// whole, decoded (see decodeListText) and parsed as a TXT or an M3U list.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/list_file.h"

#include <string>
#include <string_view>

namespace mivuno::addrlist {

enum class ListKind { none, txt, m3u8 };

// The kind of a list file by its name's extension in any letter case, for reading and writing alike: ".txt"
// is TXT; ".m3u8" and ".m3u" (the same playlist format; its text is decoded by its bytes either way) are
// M3U8; any other extension, and a name without '.', is ListKind::none. Only the name after the last '/'
// counts, so a '.' in a folder's name is no extension.
ListKind listKindOf(std::string_view path);

struct ListFileRead {
    ListFileStatus status = ListFileStatus::ok;
    std::string reason;                        // the system's text for a failed size or read (ANSI)
    std::optional<platform::FileError> error;  // what failed, on which path, when status is not ok
    ListKind kind = ListKind::none;            // the form the text was read as
    bool headOk = true;                        // an M3U text begins with "#EXTM3U"
    bool anyComma = true;       // a TXT text holds a comma (else it is no list and gives no channel)
    bool looksLikeText = true;  // see looksLikeText
    ChannelList list;
};

// Whether the first bytes of a text are text: a list file that holds a video or a picture has many control
// bytes among them (a text list may hold a stray NUL or two, which the list keeps).
bool looksLikeText(std::string_view bytes);

// Reads the file at path as a list of this kind. A text that has the M3U head (see m3uHeadAt) is read as M3U
// whatever the kind asked for; ListKind::none reads any other text as TXT. Nothing is parsed when the file
// cannot be read (status tells why). looksLikeText is judged on the bytes, or on the decoded text of a file
// in UTF-16 or UTF-32.
// The file is read in pieces of about pieceBytes (of whole lines), each decoded and parsed before the next,
// unless it is UTF-16 or UTF-32, which is read whole.
inline constexpr std::size_t kListPieceBytes = std::size_t{1} << 20;
ListFileRead readChannelFile(const std::string& path, ListKind kind,
                             std::size_t pieceBytes = kListPieceBytes);

// The message for a failed read, as listFileMessage gives it.
std::string listFileMessage(const ListFileRead& read);

}  // namespace mivuno::addrlist
