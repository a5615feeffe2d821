// The media server's answers byte for byte: the fixed error answers, the entity tag of a served file, the
// If-Range test, and the header sent before a file's bytes.
#pragma once

#include "server/http_range.h"
#include "server/http_request.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace mivuno::server {

// The answer to a request that cannot be read (its version is not known, so HTTP/1.1).
inline constexpr std::string_view kAnswerBadRequest = "HTTP/1.1 400 Bad Request\r\n\r\n";

// "HTTP/1.x 404 Not Found" with no headers, in the version of the request.
std::string notFoundAnswer(HttpVersion version);

// The file name as it may stand between the quotes of Content-Disposition: '"' and '\' are escaped with a
// '\', and every control byte (below 0x20, and 0x7F) becomes '_', so that no name can end the header or add
// one.
std::string dispositionFileName(std::string_view fileName);

// A strong entity tag for one version of one file: the quoted hexadecimal device, inode, size and
// modification time (nanoseconds since 1970), joined by '-'. Another file, or the same file changed, gets
// another tag.
std::string entityTag(std::uint64_t device, std::uint64_t inode, std::int64_t size, std::int64_t modifiedNs);

// Whether a Range may be honoured given the request's If-Range value: only when that value is exactly the
// served file's entity tag. A weak tag, another tag or a date (the server sends no Last-Modified to match
// one against) means the file may have changed: the whole file is answered instead.
bool ifRangeMatches(std::string_view ifRangeValue, std::string_view entityTag);

// What the answers say about the file being served.
struct MediaDescription {
    std::string_view fileName;        // named in Content-Disposition of a partial answer
    std::string_view contentType;     // Content-Type
    std::string_view transferMode;    // transferMode.dlna.org
    std::string_view entityTag;       // ETag, as entityTag() writes it
    std::string_view captionAddress;  // CaptionInfo.sec: the address of the subtitle; empty sends none
    bool anyOrigin = false;           // Access-Control-Allow-Origin: * (a web player reads the answer)
};

// The status line and headers for a resolved range of the file (the 416 answer for a range that cannot be
// satisfied), in the version of the request.
std::string answerHeader(const ResolvedRange& range, HttpVersion version, const MediaDescription& media);

}  // namespace mivuno::server
