// Fuzzes the reading of an HLS playlist as a channel server sends it. The head verdict, once given, holds for
// every longer body; a whole text is a playlist exactly when its head says so; the first URI is one trimmed
// line that is no tag; and a URI already found in a text cut at a byte cap (the first byte of the input picks
// where) is what the whole text gives too.
#include "../fuzz_check.h"
#include "check/hls_playlist.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using mivuno::fuzz::require;
using namespace mivuno::check;

namespace {

bool samePlaylist(const Playlist& a, const Playlist& b) {
    return a.kind == b.kind && a.firstUri == b.firstUri && a.encrypted == b.encrypted;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string_view cut = text.substr(0, text.size() * data[0] / 255);

    const PlaylistHead head = playlistHead(text);
    const PlaylistHead cutHead = playlistHead(cut);
    if (cutHead != PlaylistHead::needMore) require(head == cutHead);

    const Playlist whole = parsePlaylist(text, true);
    require((whole.kind != PlaylistKind::notPlaylist) == (head == PlaylistHead::yes));
    if (!whole.firstUri.empty()) {
        const std::string_view uri = whole.firstUri;
        require(uri.front() != '#' && uri.find_first_of("\r\n") == std::string_view::npos);
        require(uri.front() != ' ' && uri.front() != '\t' && uri.back() != ' ' && uri.back() != '\t');
    }
    if (whole.encrypted) require(whole.kind == PlaylistKind::media && !whole.firstUri.empty());
    if (whole.kind == PlaylistKind::notPlaylist) require(whole.firstUri.empty() && !whole.encrypted);

    const Playlist capped = parsePlaylist(cut, false);
    if (!capped.firstUri.empty()) require(samePlaylist(capped, whole));
    if (capped.kind != PlaylistKind::notPlaylist) require(whole.kind != PlaylistKind::notPlaylist);
    return 0;
}
