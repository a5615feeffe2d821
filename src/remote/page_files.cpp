/*
 * Serves the page's three built-in files by exact path and prepares the HTML for the browser's
 * language. pageLanguage picks "zh" or "en" from Accept-Language, and pageHtml writes that choice
 * into a copy of the "/" file, leaving the stored bytes unchanged.
 */
#include "remote/page_files.h"

#include "http/header_text.h"

#include <array>
#include <cstdlib>
#include <string>

namespace mivuno::remote {
namespace {

#include "page_data.inc"

template <std::size_t N>
std::string_view bytesOf(const unsigned char (&bytes)[N]) {
    // The length is the array's full size, so a zero byte inside the data does not cut the view
    // short.
    return {reinterpret_cast<const char*>(bytes), N};
}

const std::array<PageFile, 3>& pageFiles() {
    // Built on the first call and kept until the program ends, so the pointers pageFile hands out
    // stay valid.
    static const std::array<PageFile, 3> files{{
        {"/", "text/html; charset=utf-8", bytesOf(kPage_index_html)},
        {"/remote.js", "text/javascript; charset=utf-8", bytesOf(kPage_remote_js)},
        {"/remote.css", "text/css; charset=utf-8", bytesOf(kPage_remote_css)},
    }};
    return files;
}

// The q of one Accept-Language entry's parameters (";q=0.8"); 1 when it has none, 0 when unreadable.
double qualityOf(std::string_view parameters) {
    const std::size_t at = parameters.find("q=");
    if (at == std::string_view::npos) return 1.0;
    // Copied into a string because strtod needs a terminating zero, which a view does not promise.
    const std::string value(http::trimBlanks(parameters.substr(at + 2)));
    char* end = nullptr;
    const double q = std::strtod(value.c_str(), &end);
    return end == value.c_str() ? 0.0 : q;
}

}  // namespace

const PageFile* pageFile(std::string_view path) {
    for (const PageFile& file : pageFiles())
        if (file.path == path) return &file;
    return nullptr;
}

std::string_view pageLanguage(std::string_view acceptLanguage, bool present) {
    if (!present) return "zh";
    std::string_view best = "en";
    double bestQ = 0.0;
    http::forEachToken(acceptLanguage, [&](std::string_view entry) {
        const std::size_t semicolon = entry.find(';');
        const std::string_view tag = http::trimBlanks(entry.substr(0, semicolon));
        const double q = semicolon == std::string_view::npos ? 1.0 : qualityOf(entry.substr(semicolon + 1));
        const std::string_view primary = tag.substr(0, tag.find('-'));
        std::string_view language;
        if (http::equalsIgnoringCase(primary, "zh")) language = "zh";
        if (http::equalsIgnoringCase(primary, "en")) language = "en";
        // Strictly greater, so the earlier entry wins a tie and q=0 never selects a language.
        // "en;q=0.5, zh-CN;q=0.8" gives zh; "fr" alone leaves the en set above.
        if (!language.empty() && q > bestQ) {
            best = language;
            bestQ = q;
        }
    });
    return best;
}

std::string pageHtml(std::string_view language) {
    std::string html(pageFile("/")->bytes);
    static constexpr std::string_view kMark = "lang=\"zh\"";
    const std::size_t at = html.find(kMark);
    // A page without the mark is returned unchanged.
    if (at != std::string::npos) html.replace(at, kMark.size(), "lang=\"" + std::string(language) + "\"");
    return html;
}

}  // namespace mivuno::remote
