// The export: every row of the address list written to a file the user names, as a TXT list or an M3U8
// playlist by the name's extension.
#pragma once

#include "addrlist/file_chooser.h"
#include "addrlist/list_reader.h"
#include "addrlist/row_list.h"
#include "platform/files.h"
#include "platform/message_sink.h"

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// The bytes of each file kind, in UTF-8 without a mark: formatTxtText and formatM3uText converted. A channel
// of a name and one address is "NAME,ADDRESS\r\n" in TXT, "#EXTINF:-1 ,NAME\r\nADDRESS\r\n" in M3U8.
// firstNotWhole: see formatTxtText.
std::string formatTxtList(const std::vector<Channel>& channels, std::size_t* firstNotWhole = nullptr);
std::string formatM3u8List(const ChannelList& list);

// The message for a name of neither kind (nothing is written then).
inline constexpr const char* kExportKindMessage = "Cannot write file: the name must end in .txt or .m3u8";

enum class ExportResult {
    written,       // the file holds the list
    cancelled,     // the dialog was cancelled; nothing was touched
    unknownKind,   // the name is of neither kind: kExportKindMessage, nothing was touched
    notWhole,      // a row has no TXT text that reads back the same: a message naming it, nothing touched
    createFailed,  // no file can be made where the name points (a missing folder, no right): "找不到文件"
    writeFailed,   // the new bytes could not be written whole: "Cannot write file: REASON"
};

// Takes the row count, asks for the file, and writes the rows. The file is replaced atomically (see
// platform::replaceFileAtomically): on any failure it stays exactly as it was, and a symbolic link stays a
// link to the file that took the list. Every result but written and cancelled shows one message.
// An M3U8 file gets head as its "#EXTM3U" line's attributes and its closing lines.
ExportResult exportList(RowList& rows, FileChooser& chooser, platform::MessageSink& messages,
                        const ListHead& head = {});

// The same with the path already chosen (mivuno-cli). failure, when given, gets what failed for
// createFailed and writeFailed (the step, the path and the system's error).
ExportResult exportListTo(RowList& rows, const std::string& path, platform::MessageSink& messages,
                          const ListHead& head = {}, platform::FileError* failure = nullptr);

// The same for a list the caller hands over (its channels are released as they are written).
ExportResult exportChannelsTo(ChannelList list, const std::string& path, platform::MessageSink& messages,
                              platform::FileError* failure = nullptr);

}  // namespace mivuno::addrlist
