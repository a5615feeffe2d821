#include "http/url.h"

#include <curl/curl.h>

#include <memory>

namespace mivuno::http {
namespace {

// Schemes libcurl does not fetch (a playlist may name rtmp, rtp, udp ...) are resolved all the same.
constexpr unsigned int kFlags = CURLU_NON_SUPPORT_SCHEME;

struct UrlFree {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using Url = std::unique_ptr<CURLU, UrlFree>;

struct TextFree {
    void operator()(char* text) const { curl_free(text); }
};

std::string_view trimBlanks(std::string_view text) {
    constexpr std::string_view kBlanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// Sets the URL of the handle from text (absolute, or relative to the URL the handle holds). The text is
// copied, so that it ends with the NUL libcurl reads to; a NUL inside it would cut it short, so it is
// refused.
bool setUrl(const Url& url, std::string_view text) {
    if (text.find('\0') != std::string_view::npos) return false;
    return curl_url_set(url.get(), CURLUPART_URL, std::string(text).c_str(), kFlags) == CURLUE_OK;
}

// A handle holding the absolute URL text; null when libcurl does not take it.
Url parsed(std::string_view text) {
    Url url(curl_url());
    if (!url || !setUrl(url, text)) return {};
    return url;
}

std::optional<std::string> part(const Url& url, CURLUPart which) {
    char* text = nullptr;
    if (curl_url_get(url.get(), which, &text, 0) != CURLUE_OK) return std::nullopt;
    const std::unique_ptr<char, TextFree> owned(text);
    return std::string(text);
}

}  // namespace

std::optional<std::string> resolveUrl(std::string_view base, std::string_view ref) {
    Url url = parsed(base);
    if (!url) return std::nullopt;
    ref = trimBlanks(ref);
    // An empty reference and a fragment alone keep the base's path and query, which libcurl would take as a
    // relative path to resolve (dropping the last segment and the query): the fragment is written after the
    // base without its own, and the whole read again as an absolute URL, so that it meets the same rules.
    if (ref.empty() || ref.front() == '#') {
        if (curl_url_set(url.get(), CURLUPART_FRAGMENT, nullptr, kFlags) != CURLUE_OK) return std::nullopt;
        if (ref.size() <= 1) return part(url, CURLUPART_URL);
        const std::optional<std::string> unfragmented = part(url, CURLUPART_URL);
        if (!unfragmented) return std::nullopt;
        url = parsed(*unfragmented + std::string(ref));
        if (!url) return std::nullopt;
    } else if (!setUrl(url, ref)) {
        return std::nullopt;
    }
    return part(url, CURLUPART_URL);
}

std::optional<std::string> requestTargetOf(std::string_view url) {
    const Url parts = parsed(url);
    if (!parts) return std::nullopt;
    std::optional<std::string> target = part(parts, CURLUPART_PATH);
    if (!target) return std::nullopt;
    if (const std::optional<std::string> query = part(parts, CURLUPART_QUERY); query && !query->empty())
        target->append("?").append(*query);
    return target;
}

}  // namespace mivuno::http
