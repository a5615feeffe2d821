// The export: every row of the address list written to a file the user names, as a TXT list or an M3U8
// playlist by the name's extension.
#pragma once

#include "addrlist/file_chooser.h"
#include "addrlist/list_import.h"
#include "addrlist/row_list.h"
#include "platform/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// The kind a file is written as: the text after the last '.' of the path is exactly "txt" or "m3u8" (letter
// case counts); anything else, and a path without '.', is ListKind::none.
ListKind exportKindOf(std::string_view path);

// The bytes of each file kind, in UTF-8 without a mark, names and addresses whole. TXT: "NAME,ADDRESS\r\n"
// per row. M3U8: "#EXTM3U\r\n", then per row "#EXTINF:-1 ,NAME\r\n" and "ADDRESS\r\n".
std::string formatTxtList(const std::vector<ListRow>& rows);
std::string formatM3u8List(const std::vector<ListRow>& rows);

enum class ExportResult {
    written,       // the file holds the list (or is empty: a name of neither kind)
    cancelled,     // the dialog was cancelled; nothing was touched
    createFailed,  // the file cannot be created: "找不到文件"
    writeFailed,   // it was created but its bytes could not be written: "Cannot write file"
};

// Takes the row count, asks for the file, and writes the rows. A name of neither kind is created or emptied
// and left empty, without a message. The file is replaced whole, so a failed write never leaves it half
// written.
ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages);

// The same with the path already chosen (mivuno-cli).
ExportResult exportListTo(RowList& rows, const std::string& path, platform::MessageSink& messages);

}  // namespace mivuno::addrlist
