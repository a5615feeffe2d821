// Filling the address list at start: the rows of the list file, or the built-in channels without one.
#pragma once

#include "addrlist/row_list.h"
#include "platform/message_sink.h"

#include <string>

namespace mivuno::addrlist {

// "tevaro.txt" in the folder of the running executable (native path).
std::string defaultListFilePath();

// Puts the rows of the list file at listFilePath into rows, from index 0 in the file's order. Returns 0 when
// rows were taken from the file, -1 otherwise: the file cannot be opened (the eight built-in channels are put
// in instead, without a message), its size or its bytes cannot be read (a message, nothing put in), or it
// holds no row (nothing put in, no message).
int loadAddressList(RowList& rows, platform::MessageSink& messages, const std::string& listFilePath);

}  // namespace mivuno::addrlist
