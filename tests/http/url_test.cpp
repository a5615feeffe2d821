// URL reference resolution against the examples of RFC 3986 (5.4) and the references playlists and device
// descriptions hold, with the cases where libcurl writes the target otherwise than the RFC's examples.
#include "http/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace mivuno::http {
namespace {

TEST(Url, ExamplesOfTheReferenceResolutionRules) {
    const std::string base = "http://a/b/c/d;p?q";
    const struct {
        std::string_view ref;
        std::optional<std::string> target;
    } cases[] = {
        // Normal examples.
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g#s", "http://a/b/c/g#s"},
        {";x", "http://a/b/c/;x"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"./", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../g", "http://a/g"},
        // Abnormal examples.
        {"../../../g", "http://a/g"},
        {"../../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g/../h", "http://a/b/c/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"g?y/./x", "http://a/b/c/g?y/./x"},
        {"g#s/../x", "http://a/b/c/g#s/../x"},
        // What playlists hold: blank space around a line, absolute addresses, other schemes.
        {"  seg/1.ts\r", "http://a/b/c/seg/1.ts"},
        {"https://cdn.example/x/../y.ts?t=1", "https://cdn.example/y.ts?t=1"},
        {"file:///etc/passwd", "file:///etc/passwd"},
        {"rtmp://10.0.0.9/live/1", "rtmp://10.0.0.9/live/1"},
        // Where libcurl departs from the RFC's examples, as kept: an authority alone gets the path "/"; a
        // scheme without "//" is no URL it takes (the RFC reads "g:h" as the URL g:h).
        {"//g", "http://g/"},
        {"g:h", std::nullopt},
        // libcurl's own rules: the scheme in lower case; a relative reference's blanks and non-ASCII bytes
        // percent-encoded; control characters, a blank in an absolute URL and a port past 65535 refused.
        {"HTTP://Cdn.Example:80/x", "http://Cdn.Example:80/x"},
        {"a b.ts", "http://a/b/c/a%20b.ts"},
        {"\xE4\xB8\xAD/1.ts", "http://a/b/c/%e4%b8%ad/1.ts"},
        {"a\tb.ts", std::nullopt},
        {"seg\r\nX: y", std::nullopt},
        {std::string_view("seg\0/x", 6), std::nullopt},
        {"http://h/a b", std::nullopt},
        {"http://h:65536/x", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(resolveUrl(base, c.ref), c.target) << c.ref;
    EXPECT_EQ(resolveUrl("http://h:8080", "live/x.m3u8"), "http://h:8080/live/x.m3u8");
    EXPECT_EQ(resolveUrl("http://[::1]:80/a/index.m3u8?token=abc", "1.ts"), "http://[::1]:80/a/1.ts");
    // A base with a fragment: an empty reference drops it, a fragment replaces it.
    EXPECT_EQ(resolveUrl("http://a/b?q#f", ""), "http://a/b?q");
    EXPECT_EQ(resolveUrl("http://a/b?q#f", "#g"), "http://a/b?q#g");
    // No absolute base, nothing to resolve against.
    EXPECT_EQ(resolveUrl("b/c", "g"), std::nullopt);
    EXPECT_EQ(resolveUrl("", "http://a/g"), std::nullopt);
}

TEST(Url, RequestTargetIsThePathAndQuery) {
    const struct {
        const char* url;
        std::optional<std::string> target;
    } cases[] = {
        {"http://10.0.0.7:49152/ctl/avt", "/ctl/avt"},
        {"http://10.0.0.7:49152", "/"},
        {"http://10.0.0.7/a?x=/a/../b#frag", "/a?x=/a/../b"},
        {"http://10.0.0.7/a?", "/a"},
        {"/no/scheme", std::nullopt},
        {"http://10.0.0.7/a b", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(requestTargetOf(c.url), c.target) << c.url;
}

}  // namespace
}  // namespace mivuno::http
