// The import: rows from M3U8 playlists and TXT lists the user picks, each file's rows put at the top.
#pragma once

#include "addrlist/file_chooser.h"
#include "addrlist/list_reader.h"
#include "addrlist/row_list.h"
#include "platform/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

enum class ImportEnd {
    allRead,          // every picked file was read (a file of another kind adds nothing)
    cancelled,        // the dialog was cancelled
    fileFailed,       // a file could not be opened or read: its message was shown, later files were not read
    fileWithoutRows,  // a TXT file held no comma: no message, later files were not read
};

struct ImportResult {
    ImportEnd end = ImportEnd::allRead;
    std::string file;  // the file the import ended at, for fileFailed and fileWithoutRows
    std::optional<platform::FileError> error;  // what failed, for fileFailed
};

// Imports the files at paths in their order: each file is read with readChannelFile by its kind, and its
// channels go in at index 0, in the file's order, above the rows already there (which always stay). An M3U8
// file that does not begin with "#EXTM3U" shows "File head error" and is imported all the same. The
// attributes of each M3U8 head go into head, when given, unless head has their key already. Runs on the
// caller's thread.
ImportResult importListFiles(RowList& rows, const std::vector<std::string>& paths,
                             platform::MessageSink& messages, ListHead* head = nullptr);

// Asks for files and imports them so (cancelled: nothing changes).
ImportResult importLists(RowList& rows, FileChooser& chooser, platform::MessageSink& messages,
                         ListHead* head = nullptr);

}  // namespace mivuno::addrlist
