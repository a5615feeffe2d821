// Finding the subtitle that belongs to a video: a file beside it with the same base name and the extension
// .srt or .vtt ("film.mkv" and "film.srt").
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::server {

// Among the names of the video's folder, the subtitle of the video named videoFileName: a name that is the
// video's name up to its last '.', then ".srt" or ".vtt" (letter case of the extension ignored; the base name
// must match exactly). .srt wins over .vtt; among names differing only in the extension's letter case, the
// one first in byte order. nullopt when there is none, or the video name has no extension.
std::optional<std::string> pickSubtitleName(std::string_view videoFileName,
                                            const std::vector<std::string>& folderNames);

// The native path of the subtitle beside the video at videoPath (native, UTF-8): its folder is listed and
// the pick must be a regular file. nullopt when there is none or the folder cannot be read.
std::optional<std::string> findSubtitleBeside(const std::string& videoPath);

}  // namespace mivuno::server
