// The parts of an HLS playlist the channel check follows: whether it is a master or a media playlist, and
// the first variant or first segment it names.
#pragma once

#include <string>
#include <string_view>

namespace mivuno::check {

enum class PlaylistHead { yes, no, needMore };

// Whether bytes begin, after an optional UTF-8 mark and blank space, with "#EXTM3U"; needMore while they
// are a beginning of that.
PlaylistHead playlistHead(std::string_view bytes);

enum class PlaylistKind { notPlaylist, master, media };

struct Playlist {
    PlaylistKind kind = PlaylistKind::notPlaylist;
    // The first URI line: in a master playlist the one after the first #EXT-X-STREAM-INF, in a media
    // playlist the first segment. Empty when there is none.
    std::string firstUri;
    // Media playlist: the first segment is encrypted (#EXT-X-KEY with a METHOD other than NONE before it),
    // so its bytes cannot be recognised as media.
    bool encrypted = false;
};

// Parses the text of a playlist. whole is false when the text was cut off (a byte cap): the part after its
// last line break is then not read. The first URI line decides the kind: master when the last of
// #EXT-X-STREAM-INF and #EXTINF before it is #EXT-X-STREAM-INF, media otherwise (also when no URI follows).
Playlist parsePlaylist(std::string_view text, bool whole);

}  // namespace mivuno::check
