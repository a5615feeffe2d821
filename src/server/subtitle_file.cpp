/*
 * Picks the subtitle that sits beside a video: the folder is listed, its names are matched in
 * memory against the video's own, and only the picked name is then checked on disk. A pick that
 * fails that check ends the search with nullopt; no second candidate is tried.
 */
#include "server/subtitle_file.h"

#include "server/media_address.h"

#include "platform/folder.h"
#include "platform/path_text.h"

namespace mivuno::server {
namespace {

// lowerWord must already be in lower case: only text is folded, and only its ASCII letters.
bool sameLetters(std::string_view text, std::string_view lowerWord) {
    if (text.size() != lowerWord.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerWord[i]) return false;
    }
    return true;
}

}  // namespace

std::optional<std::string> pickSubtitleName(std::string_view videoFileName,
                                            const std::vector<std::string>& folderNames) {
    const std::size_t dot = videoFileName.rfind('.');
    // A leading dot alone starts no extension, so ".mkv" gets no subtitle.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    const std::string_view base = videoFileName.substr(0, dot + 1);  // with its dot
    for (std::string_view extension : {std::string_view("srt"), std::string_view("vtt")}) {
        const std::string* best = nullptr;
        for (const std::string& name : folderNames) {
            // For "film.mkv" the base is "film.", so "film.SRT" (5 + 3 characters) matches and
            // "film.en.srt" does not.
            if (name.size() != base.size() + extension.size() || name.compare(0, base.size(), base) != 0 ||
                !sameLetters(std::string_view(name).substr(base.size()), extension))
                continue;
            // The smallest name wins whatever order the folder was listed in: "film.SRT" comes
            // before "film.srt".
            if (!best || name < *best) best = &name;
        }
        if (best) return *best;
    }
    return std::nullopt;
}

std::optional<std::string> findSubtitleBeside(const std::string& videoPath) {
    const std::string folder(platform::pathFolder(videoPath));
    const std::optional<std::vector<std::string>> names = platform::folderEntryNames(folder);
    if (!names) return std::nullopt;
    const std::optional<std::string> picked = pickSubtitleName(platform::pathName(videoPath), *names);
    if (!picked) return std::nullopt;
    std::string path = platform::pathBeside(videoPath, *picked);
    if (!platform::isRegularFile(path)) return std::nullopt;
    return path;
}

}  // namespace mivuno::server
