// Keeping the address list between runs: the window writes its rows to the user's list file after an
// import, a de-duplication, a removal of dead channels or a clear, so that the next start shows them.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/list_reader.h"
#include "addrlist/row_list.h"
#include "platform/files.h"

#include <optional>
#include <string>
#include <vector>

namespace mivuno::addrlist {

// Whether a channel is more than a name and one address: a group, attributes, lines, a label, headers or
// more sources than one.
bool beyondNameAndAddress(const Channel& channel);

struct ListFileText {
    ListKind kind = ListKind::txt;
    std::string bytes;
};

// The list file for rows: the M3U8 form when a channel is beyond its name and address, or when a row has no
// TXT text that reads back the same (see formatTxtText) and the M3U8 form holds every row whole (no address
// is blank); else the TXT form. Both are read back by loadAddressList. A head with attributes or closing
// lines is kept by the M3U8 form alone, too.
ListFileText formatListFile(const std::vector<Channel>& rows, const ListHead& head = {});

// Writes every row of rows to the list file at path (made with its folders when missing), with the atomic
// replace: on any failure the old file stays as it was. path names the TXT file: a list written in the
// M3U8 form goes to fullListFilePath(path) beside it, and the file of the other form is then removed, so
// that the next load reads what was written. A path of the M3U8 kind (see listKindOf) takes the M3U8 form
// itself. An empty list writes an empty file, so that a cleared list stays cleared. Call it on any thread:
// rows are read in one call of the port.
std::optional<platform::FileError> saveAddressList(RowList& rows, const std::string& path,
                                                   const ListHead& head = {});

// The same to userListFilePath(); an error of step folder when the system names no data folder.
std::optional<platform::FileError> saveAddressList(RowList& rows, const ListHead& head = {});

// The message for a failed save, ANSI: "Cannot save the list: cannot write PATH: No space left on device".
std::string saveFailureMessage(const platform::FileError& error);

}  // namespace mivuno::addrlist
