// Fuzzes the resolution of a URI that a playlist names (http::resolveUrl, libcurl's URL API). The input is a
// reference, seen from one of a few playlist addresses (the first byte picks it), or, when that byte is 0xFF,
// a base and a reference split at the first line break. Invariants: only an http or https address with a host
// is ever fetchable; a relative reference seen from an http(s) playlist that resolves stays on that scheme
// and host (in any case) and is fetchable; a resolved path holds no "." or ".." segment; resolving a resolved
// fetchable address again changes nothing.
#include "../fuzz_check.h"
#include "check/channel_address.h"
#include "http/url.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

using mivuno::fuzz::require;
using namespace mivuno::check;

namespace {

constexpr std::string_view kBases[] = {
    "http://192.168.1.10:8080/live/channel/index.m3u8?token=abc",
    "https://[2001:db8::1]/hls/master.m3u8",
    "http://10.0.0.1",
    "HTTPS://user@10.0.0.2:8443/a/b/c/d;p?q#frag",
    "http://10.0.0.3/a/b/../c/./playlist.m3u8",
};

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
    return true;
}

// The path of "scheme://authority/path?query#fragment" ("" when there is none, or no authority).
std::string_view pathOf(std::string_view uri) {
    const std::size_t sep = uri.find("://");
    if (sep == std::string_view::npos || sep > uri.find_first_of("/?#")) return {};
    std::string_view rest = uri.substr(sep + 3);
    const std::size_t slash = rest.find_first_of("/?#");
    if (slash == std::string_view::npos || rest[slash] != '/') return {};
    rest.remove_prefix(slash);
    return rest.substr(0, rest.find_first_of("?#"));
}

bool hasDotSegment(std::string_view path) {
    while (!path.empty()) {
        path.remove_prefix(1);  // the "/" before a segment
        const std::string_view segment = path.substr(0, path.find('/'));
        if (segment == "." || segment == "..") return true;
        path.remove_prefix(segment.size());
    }
    return false;
}

bool isRelativePath(std::string_view ref) {
    while (!ref.empty() &&
           (ref.front() == ' ' || ref.front() == '\t' || ref.front() == '\r' || ref.front() == '\n'))
        ref.remove_prefix(1);
    if (ref.substr(0, 2) == "//") return false;
    const std::size_t colon = ref.find(':');
    return colon == std::string_view::npos || colon > ref.find_first_of("/?#");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string_view base, ref = input;
    if (data[0] == 0xFF) {
        const std::size_t line = input.find('\n');
        if (line == std::string_view::npos) return 0;
        base = input.substr(0, line);
        ref = input.substr(line + 1);
    } else {
        base = kBases[data[0] % std::size(kBases)];
    }

    const std::optional<std::string> resolved = mivuno::http::resolveUrl(base, ref);
    if (!resolved) return 0;
    const std::string& target = *resolved;
    const bool fetchable = isFetchable(target);
    if (fetchable) {
        std::string_view t = target;
        while (!t.empty() &&
               (t.front() == ' ' || t.front() == '\t' || t.front() == '\r' || t.front() == '\n'))
            t.remove_prefix(1);
        require(startsWithNoCase(t, "http://") || startsWithNoCase(t, "https://"));
        require(planAddress(target).url.find_first_of(" \t\r\n") != 0);
        require(mivuno::http::resolveUrl(base, target) == target);
    }
    require(!hasDotSegment(pathOf(target)));
    if (data[0] == 0xFF) return 0;

    // From one of the known playlist addresses.
    const std::size_t scheme = base.find("://") + 3;
    if (isRelativePath(ref)) {
        require(fetchable);
        std::string origin(base.substr(0, base.find_first_of("/?#", scheme)));
        for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        require(startsWithNoCase(target, origin));
    }
    return 0;
}
