// Keeping the address list between runs: the window writes its rows to the user's list file after an
// import, a de-duplication, a removal of dead channels or a clear, so that the next start shows them.
#pragma once

#include "addrlist/list_row.h"
#include "addrlist/row_list.h"
#include "platform/files.h"

#include <optional>
#include <string>
#include <vector>

namespace mivuno::addrlist {

// The bytes of the list file for rows: the TXT form when it holds every row whole (no name holds a comma),
// else the M3U8 form when that does (no address is blank or begins with '#'), else the TXT form (a comma in
// a name then starts the address on the next load). Both are read back by loadAddressList.
std::string formatListFile(const std::vector<ListRow>& rows);

// Writes every row of rows to the list file at path (made with its folders when missing), with the atomic
// replace: on any failure the old file stays as it was. An empty list writes an empty file, so that a
// cleared list stays cleared. Call it on any thread: rows are read in one call of the port.
std::optional<platform::FileError> saveAddressList(RowList& rows, const std::string& path);

// The same to userListFilePath(); an error of step folder when the system names no data folder.
std::optional<platform::FileError> saveAddressList(RowList& rows);

// The message for a failed save, ANSI: "Cannot save the list: cannot write PATH: No space left on device".
std::string saveFailureMessage(const platform::FileError& error);

}  // namespace mivuno::addrlist
