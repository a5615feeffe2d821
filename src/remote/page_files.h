// The remote page's own files, embedded in the program when it is built (src/remote/page/): nothing the
// page uses comes from anywhere but this server.
#pragma once

#include <string_view>

namespace mivuno::remote {

struct PageFile {
    std::string_view path;  // "/", "/remote.js", "/remote.css"
    std::string_view contentType;
    std::string_view bytes;
};

// The file served at path; nullptr for any other path.
const PageFile* pageFile(std::string_view path);

// The language the page speaks for an Accept-Language header: "zh" or "en", whichever the browser ranks
// higher (by q, then by order); "zh" without the header, "en" when it names neither.
std::string_view pageLanguage(std::string_view acceptLanguage, bool present);

// The page's HTML for a language: the page file "/" with its language mark filled in.
std::string pageHtml(std::string_view language);

}  // namespace mivuno::remote
