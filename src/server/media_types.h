// What a media file or a pushed address is: one table from a file name's extension to its MIME type and media
// class, and the DLNA header values and UPnP item class that follow from the class. Shared by the media
// server's answers, the DIDL-Lite metadata of a push, and the file dialog and the drop.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace mivuno::server {

enum class MediaClass { video, audio, image, subtitle, other };

struct MediaType {
    std::string_view mime;
    MediaClass mediaClass = MediaClass::other;
    friend bool operator==(const MediaType&, const MediaType&) = default;
};

struct MediaExtension {
    std::string_view extension;  // with its dot, lower case: ".mp4"
    MediaType type;
};

inline constexpr std::string_view kOctetStream = "application/octet-stream";

// contentFeatures.dlna.org on every media answer and the fourth field of every protocolInfo we send:
// range seeks (OP=01), not converted (CI=0), streaming and background transfer modes allowed.
inline constexpr std::string_view kDlnaContentFeatures =
    "DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000";

// Every extension we know, in the order the file dialog lists them.
std::span<const MediaExtension> mediaExtensions();

// The part of a file name (or path, after its last '/') from its last '.', the dot included; empty when the
// name has none. ".bashrc" gives ".bashrc".
std::string_view fileExtension(std::string_view path);

// The type of a local file by its extension, letter case ignored; {kOctetStream, other} when unknown.
MediaType mediaTypeOfFile(std::string_view path);

// transferMode.dlna.org for a class: Interactive for images, Background for subtitles, else Streaming.
std::string_view dlnaTransferMode(MediaClass mediaClass);

// The DIDL-Lite upnp:class for a class: audio object.item.audioItem.musicTrack, image
// object.item.imageItem.photo, anything else object.item.videoItem (what a push of an unknown address is).
std::string_view upnpItemClass(MediaClass mediaClass);

// True for a file a user may push (video, audio or image by its extension, letter case ignored): the test of
// the drop. Subtitles and unknown files are not pushed on their own.
bool isPushableFile(std::string_view path);

// The file dialog's pattern of every pushable extension: "*.mp4;*.m4v;...;*.png".
std::string pushableFilePattern();

// The type of a pushed address from the extension of its path (the query and fragment ignored, letter case
// ignored): .m3u8 application/vnd.apple.mpegurl, .mpd application/dash+xml (both video), else the file table;
// nullopt when nothing is known (no path, no extension, or one the table does not hold).
std::optional<MediaType> mediaTypeOfAddress(std::string_view address);

// The path of an address: what follows "scheme://authority" up to the query or fragment ("/a/b.m3u8" for
// "http://h:1/a/b.m3u8?x#y"); for text without "://" everything up to the query or fragment. Empty when the
// address has no path.
std::string_view addressPath(std::string_view address);

}  // namespace mivuno::server
