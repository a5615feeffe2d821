#include "server/media_types.h"

#include "http/header_text.h"
#include "platform/path_text.h"

#include <array>

namespace mivuno::server {
namespace {

constexpr std::array<MediaExtension, 21> kExtensions = {{
    {".mp4", {"video/mp4", MediaClass::video}},
    {".m4v", {"video/mp4", MediaClass::video}},
    {".mkv", {"video/x-matroska", MediaClass::video}},
    {".webm", {"video/webm", MediaClass::video}},
    {".mov", {"video/quicktime", MediaClass::video}},
    {".avi", {"video/x-msvideo", MediaClass::video}},
    {".ts", {"video/mp2t", MediaClass::video}},
    {".m2ts", {"video/mp2t", MediaClass::video}},
    {".flv", {"video/x-flv", MediaClass::video}},
    {".mpg", {"video/mpeg", MediaClass::video}},
    {".mpeg", {"video/mpeg", MediaClass::video}},
    {".mp3", {"audio/mpeg", MediaClass::audio}},
    {".m4a", {"audio/mp4", MediaClass::audio}},
    {".flac", {"audio/flac", MediaClass::audio}},
    {".jpg", {"image/jpeg", MediaClass::image}},
    {".jpeg", {"image/jpeg", MediaClass::image}},
    {".png", {"image/png", MediaClass::image}},
    {".srt", {"application/x-subrip", MediaClass::subtitle}},
    {".vtt", {"text/vtt", MediaClass::subtitle}},
    // Streaming manifests: only ever pushed as addresses, never served or picked as files.
    {".m3u8", {"application/vnd.apple.mpegurl", MediaClass::video}},
    {".mpd", {"application/dash+xml", MediaClass::video}},
}};
// Relies on the two manifests being the last rows: 21 rows leave 19 for files. A row added after
// ".mpd" would itself be left out of file lookups and would let ".m3u8" into them, so new file
// types go above the manifests.
constexpr std::size_t kFileExtensions = kExtensions.size() - 2;

std::optional<MediaType> lookUp(std::string_view extension, std::size_t count) {
    if (extension.empty()) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i)
        if (http::equalsIgnoringCase(extension, kExtensions[i].extension)) return kExtensions[i].type;
    return std::nullopt;
}

bool pushable(MediaClass mediaClass) {
    return mediaClass == MediaClass::video || mediaClass == MediaClass::audio ||
           mediaClass == MediaClass::image;
}

}  // namespace

std::span<const MediaExtension> mediaExtensions() {
    return std::span<const MediaExtension>(kExtensions.data(), kFileExtensions);
}

std::string_view fileExtension(std::string_view path) {
    const std::string_view name = platform::pathName(path);
    const std::size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

MediaType mediaTypeOfFile(std::string_view path) {
    return lookUp(fileExtension(path), kFileExtensions).value_or(MediaType{kOctetStream, MediaClass::other});
}

std::string_view dlnaTransferMode(MediaClass mediaClass) {
    switch (mediaClass) {
        case MediaClass::image:
            return "Interactive";
        case MediaClass::subtitle:
            return "Background";
        default:
            return "Streaming";
    }
}

std::string_view upnpItemClass(MediaClass mediaClass) {
    switch (mediaClass) {
        case MediaClass::audio:
            return "object.item.audioItem.musicTrack";
        case MediaClass::image:
            return "object.item.imageItem.photo";
        default:
            return "object.item.videoItem";
    }
}

bool isPushableFile(std::string_view path) {
    // A local "list.m3u8" is refused although its row has the video class, because the shorter
    // count keeps the scan from reaching it.
    const std::optional<MediaType> type = lookUp(fileExtension(path), kFileExtensions);
    return type && pushable(type->mediaClass);
}

std::string pushableFilePattern() {
    std::string pattern;
    for (const MediaExtension& entry : mediaExtensions()) {
        if (!pushable(entry.type.mediaClass)) continue;
        // Testing the pattern rather than the row index keeps skipped subtitle rows from leaving a
        // stray separator.
        if (!pattern.empty()) pattern += ';';
        pattern.append("*").append(entry.extension);
    }
    return pattern;
}

std::string_view addressPath(std::string_view address) {
    std::string_view rest = address.substr(0, address.find_first_of("?#"));
    const std::size_t scheme = rest.find("://");
    if (scheme == std::string_view::npos) return rest;
    rest.remove_prefix(scheme + 3);
    const std::size_t slash = rest.find('/');
    return slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
}

std::optional<MediaType> mediaTypeOfAddress(std::string_view address) {
    return lookUp(fileExtension(addressPath(address)), kExtensions.size());
}

}  // namespace mivuno::server
