// Filling the address list at start: the rows of the list file, or the built-in channels without one; and
// where that list file lives.
#pragma once

#include "addrlist/channel.h"
#include "addrlist/row_list.h"
#include "platform/message_sink.h"

#include <string>
#include <vector>

namespace mivuno::addrlist {

// The names of the list file in each of its folders: the TXT one for a list of names and addresses alone,
// the M3U8 one for a list that holds more (groups, headers, labels, several sources, attributes). Where
// both are, the M3U8 one is read.
inline constexpr const char* kListFileName = "tevaro.txt";
inline constexpr const char* kFullListFileName = "tevaro.m3u8";

// Where the user's own list is kept and saved: $XDG_DATA_HOME/mivuno/tevaro.txt, by default
// ~/.local/share/mivuno/tevaro.txt. Empty when the system names no data folder for the user.
std::string userListFilePath();

// The M3U8 file beside a list file's path: its name with "tevaro.m3u8" in place of its last part.
std::string fullListFilePath(const std::string& listFilePath);

// The places a list file is looked for, in order: the user's own (when known; its M3U8 file, then its TXT
// file), then the same two in the folder of the running executable (installed, that folder is not the
// user's to write).
std::vector<std::string> listFilePaths();

// The first of listFilePaths() that is a regular file; the last of them when none is, so that loading it
// gives the built-in channels.
std::string defaultListFilePath();

// Puts the channels of the list file at listFilePath into rows, from index 0 in the file's order. Returns 0
// when rows were taken from the file, -1 otherwise: the file cannot be opened (the eight built-in channels
// are put in instead, without a message), its size or its bytes cannot be read (a message, nothing put in),
// or it holds no row (nothing put in, no message). A file that begins with "#EXTM3U" is read as an M3U8 list
// (the form saveAddressList writes for a list beyond names and addresses, or when a name holds a comma); any
// other as a TXT list (see readChannelFile).
// The head's attributes of an M3U8 file go into head, when given.
int loadAddressList(RowList& rows, platform::MessageSink& messages, const std::string& listFilePath,
                    ListHead* head = nullptr);

}  // namespace mivuno::addrlist
