// The media server's answers byte for byte: the fixed error answers and the header sent before a file's
// bytes.
#pragma once

#include "server/http_range.h"

#include <string>
#include <string_view>

namespace mivuno::server {

inline constexpr std::string_view kAnswerBadRequest = "HTTP/1.1 400 Bad Request\r\n\r\n";
inline constexpr std::string_view kAnswerNotFound = "HTTP/1.1 404 Not Found\r\n\r\n";
inline constexpr std::string_view kAnswerNotSatisfiable =
    "HTTP/1.1 416 Requested Range Not Satisfiable\r\nContent-Length: 0\r\n\r\n";

// "video/x-flv" when the name ends in exactly ".flv" (letter case counts), else "application/octet-stream".
std::string_view contentTypeFor(std::string_view fileName);

// The file name as it may stand between the quotes of Content-Disposition: '"' and '\' are escaped with a
// '\', and every control byte (below 0x20, and 0x7F) becomes '_', so that no name can end the header or add
// one.
std::string dispositionFileName(std::string_view fileName);

// The status line and headers for a resolved range of the file named fileName (the 416 answer for a range
// that cannot be satisfied).
std::string answerHeader(const ResolvedRange& range, std::string_view fileName);

}  // namespace mivuno::server
