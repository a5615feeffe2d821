// The parts of an HLS playlist the channel check follows: whether it is a master or a media playlist, its
// variants, and what a player fetches first from a media playlist (its key, its init section, its oldest
// and its newest segment).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mivuno::check {

enum class PlaylistHead { yes, no, needMore };

// Whether bytes begin, after an optional UTF-8 mark and blank space, with "#EXTM3U"; needMore while they
// are a beginning of that.
PlaylistHead playlistHead(std::string_view bytes);

enum class PlaylistKind { notPlaylist, master, media };

// What a master playlist's #EXT-X-STREAM-INF says of its variant; 0 and empty where it says nothing.
struct VariantInfo {
    long long bandwidth = 0;    // BANDWIDTH, bits per second
    int width = 0, height = 0;  // RESOLUTION=WxH
    std::string codecs;         // CODECS, without its quotes
    bool operator==(const VariantInfo&) const = default;
};

struct Playlist {
    PlaylistKind kind = PlaylistKind::notPlaylist;
    // The first URI line: in a master playlist the one after the first #EXT-X-STREAM-INF, in a media
    // playlist the first segment. Empty when there is none.
    std::string firstUri;
    // Media playlist: the first segment is encrypted (#EXT-X-KEY with a METHOD other than NONE before it),
    // so its bytes cannot be recognised as media.
    bool encrypted = false;
    // Master playlist: every variant URI in the order written (firstUri is the first of them).
    std::vector<std::string> variants;
    // Master playlist: what each variant's #EXT-X-STREAM-INF says, beside variants.
    std::vector<VariantInfo> variantInfo;
    // Media playlist: the first segment's #EXTINF duration in seconds; 0 when it names none.
    double firstSeconds = 0;
    // Media playlist: the last segment URI (the newest of a live window; equal to firstUri when there is
    // one), and the URIs of the key (#EXT-X-KEY URI, when encrypted) and of the init section (#EXT-X-MAP
    // URI) that apply to the first segment; empty when there is none.
    std::string lastUri;
    std::string keyUri;
    std::string mapUri;
};

// Parses the text of a playlist. whole is false when the text was cut off (a byte cap): the part after its
// last line break is then not read. The first URI line decides the kind: master when the last of
// #EXT-X-STREAM-INF and #EXTINF before it is #EXT-X-STREAM-INF, media otherwise (also when no URI follows).
// Quoted attribute values (URI="...") are given without their quotes.
Playlist parsePlaylist(std::string_view text, bool whole);

}  // namespace mivuno::check
