// Files named on the command line (a desktop entry's "mivuno %F"): the first media file a user may push
// (video, audio or image, by the media-type table) enters local-file mode as a dropped one does, the lists
// are imported, and every other file gets a message.
#include "addrlist/list_import.h"
#include "app/commands.h"
#include "server/media_types.h"

#include <filesystem>

namespace mivuno::app {

void openGivenFiles(WindowParts& w, const std::vector<ui::FilePath>& files) {
    std::vector<ui::FilePath> videos, lists;
    for (const ui::FilePath& f : files) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(f.native, error)) {
            showError(w.window, "找不到文件: " + f.native);
        } else if (server::isPushableFile(f.native)) {
            videos.push_back(f);
        } else if (addrlist::listKindOf(f.native) != addrlist::ListKind::none) {
            lists.push_back(f);
        } else {
            showError(w.window, "不是视频文件或地址列表: " + f.native);
        }
    }
    importListFiles(w, lists);
    if (!videos.empty()) handleDropFiles(w, videos);
}

}  // namespace mivuno::app
