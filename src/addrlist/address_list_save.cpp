#include "addrlist/address_list_save.h"

#include "addrlist/address_list_load.h"
#include "addrlist/list_export.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace mivuno::addrlist {

namespace {

std::string folderOf(const std::string& path) {
    auto slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool txtHoldsWhole(const ListRow& r) {
    return r.name.find(',') == std::string::npos;
}

bool m3u8HoldsWhole(const ListRow& r) {
    auto first = r.address.find_first_not_of(" \t");
    return first != std::string::npos && r.address[first] != '#';
}

}  // namespace

std::string formatListFile(const std::vector<ListRow>& rows) {
    if (!std::all_of(rows.begin(), rows.end(), txtHoldsWhole) &&
        std::all_of(rows.begin(), rows.end(), m3u8HoldsWhole))
        return formatM3u8List(rows);
    return formatTxtList(rows);
}

std::optional<platform::FileError> saveAddressList(RowList& rows, const std::string& path) {
    // One call of the port reads every row, so the file never holds half of a change made meanwhile.
    std::string bytes = formatListFile(rows.readRows(0, std::numeric_limits<int>::max()));
    if (std::optional<platform::FileError> e = platform::makeFolders(folderOf(path))) return e;
    return platform::replaceFileAtomically(path, bytes);
}

std::optional<platform::FileError> saveAddressList(RowList& rows) {
    std::string path = userListFilePath();
    if (path.empty()) return platform::FileError{platform::FileStep::folder, ENOENT, "~/.local/share"};
    return saveAddressList(rows, path);
}

std::string saveFailureMessage(const platform::FileError& error) {
    return platform::utf8ToAnsi("Cannot save the list: " + error.message());
}

}  // namespace mivuno::addrlist
