// Conversion of long list texts between UTF-8 and the ANSI code page that leaves ASCII as it is and hands
// only the runs of other bytes to the converter, all in one call. A list of 200,000 rows is mostly ASCII.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::addrlist {

// The same results as platform::utf8ToAnsi and platform::ansiToUtf8, faster on mostly ASCII text.
std::string listUtf8ToAnsi(std::string_view utf8);
std::string listAnsiToUtf8(std::string_view ansi);

}  // namespace mivuno::addrlist
