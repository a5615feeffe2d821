/*
 * Chooses between the TXT and M3U8 forms for the rows, writes the chosen file, then removes its
 * sibling in the other form. The choice is made for the whole list, so one row can decide the form
 * of all.
 */
#include "addrlist/address_list_save.h"

#include "addrlist/address_list_load.h"
#include "addrlist/list_export.h"
#include "platform/path_text.h"
#include "platform/text.h"

#include <algorithm>
#include <cerrno>
#include <limits>

namespace mivuno::addrlist {

namespace {

bool m3u8HoldsWhole(const Channel& c) {
    bool whole = true;
    c.forEachAddress([&](std::string_view address, std::string_view) {
        // An empty address counts as blank too, since the search finds nothing in it.
        whole = whole && address.find_first_not_of(" \t") != std::string_view::npos;
    });
    return whole;
}

}  // namespace

bool beyondNameAndAddress(const Channel& c) {
    // A channel of a name and one bare address is exactly these three records.
    Channel::Reader reader(c.packed());
    Channel::Record r;
    int records = 0;
    while (reader.next(r)) {
        ++records;
        // An empty group still counts as a record but adds nothing; a second address makes a
        // fourth record and ends the loop.
        if ((r.tag == Channel::kGroup && !r.bytes.empty()) || records > 3) return true;
    }
    return false;
}

ListFileText formatListFile(const std::vector<Channel>& rows, const ListHead& head) {
    if (!head.attributes.empty() || !head.closingLines.empty() ||
        std::any_of(rows.begin(), rows.end(), beyondNameAndAddress))
        return {ListKind::m3u8, formatM3u8List(ChannelList{head, rows})};
    std::size_t notWhole = 0;
    std::string txt = formatTxtList(rows, &notWhole);
    // npos means that every row survives as TXT. Otherwise a single blank address anywhere keeps
    // the list in TXT, even if another row's name does not read back the same.
    if (notWhole != std::string::npos && std::all_of(rows.begin(), rows.end(), m3u8HoldsWhole))
        return {ListKind::m3u8, formatM3u8List(ChannelList{head, rows})};
    return {ListKind::txt, std::move(txt)};
}

std::optional<platform::FileError> saveAddressList(RowList& rows, const std::string& path,
                                                   const ListHead& head) {
    // One call of the port reads every row, so the file never holds half of a change made meanwhile.
    std::vector<Channel> all = rows.readRows(0, std::numeric_limits<int>::max());
    const bool givenFull = listKindOf(path) == ListKind::m3u8;
    ListFileText text = givenFull ? ListFileText{ListKind::m3u8, formatM3u8List(ChannelList{head, all})}
                                  : formatListFile(all, head);
    // The text holds its own bytes by now, so the rows' memory is released before the disk work;
    // clear() would keep the capacity.
    all = std::vector<Channel>();
    const std::string full = givenFull ? path : fullListFilePath(path);
    const std::string& target = text.kind == ListKind::m3u8 ? full : path;
    if (std::optional<platform::FileError> e =
            platform::makeFolders(std::string(platform::pathFolder(target))))
        return e;
    if (std::optional<platform::FileError> e = platform::replaceFileAtomically(target, text.bytes)) return e;
    if (givenFull) return std::nullopt;
    // Removal comes last, so a failed write leaves both old files in place. An M3U8 file left
    // beside a new TXT would be found first by the next load. An error from here means the new
    // list is already written.
    return platform::removeFile(text.kind == ListKind::m3u8 ? path : full);
}

std::optional<platform::FileError> saveAddressList(RowList& rows, const ListHead& head) {
    std::string path = userListFilePath();
    if (path.empty()) return platform::FileError{platform::FileStep::folder, ENOENT, "~/.local/share"};
    return saveAddressList(rows, path, head);
}

std::string saveFailureMessage(const platform::FileError& error) {
    return platform::utf8ToAnsi("Cannot save the list: " + error.message());
}

}  // namespace mivuno::addrlist
