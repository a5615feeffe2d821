// The address list's search: the rows drawn are those whose channel name or group holds the query (or whose
// pinyin initials do) and that lie in the group chosen. The filter is the view's
// (ui::ListView::setRowFilter): the rows themselves, which the list saver, the de-duplication and the check
// read, stay whole.
#include "addrlist/pinyin_initials.h"
#include "app/commands.h"
#include "app/control_table.h"
#include "platform/text.h"

#include <algorithm>

namespace mivuno::app {
namespace {

// The query is at most a line; a longer text is cut here (whole characters).
constexpr std::size_t kQueryCapacity = 256;

// The name and the group a row shows, without copying: a text set on the row stands before the channel's.
struct RowNames {
    std::string_view name;
    std::string_view group;
};

RowNames rowNames(const ui::ListViewRow& row) {
    RowNames names{row[kNameColumn], row[kGroupColumn]};
    const std::string& datum = row[ui::kListViewDatum];
    bool name = !names.name.empty(), group = !names.group.empty();
    addrlist::Channel::Reader reader(datum);
    addrlist::Channel::Record r;
    while ((!name || !group) && reader.next(r)) {
        if (!name && r.tag == addrlist::Channel::kName) {
            names.name = r.bytes;
            name = true;
        } else if (!group && r.tag == addrlist::Channel::kGroup) {
            names.group = r.bytes;
            group = true;
        }
    }
    return names;
}

}  // namespace

std::function<bool(const ui::ListViewRow&)> channelFilter(std::string_view queryUtf8, std::string groupAnsi) {
    if (queryUtf8.empty() && groupAnsi.empty()) return nullptr;
    return
        [query = addrlist::NameQuery(queryUtf8), group = std::move(groupAnsi)](const ui::ListViewRow& row) {
            const RowNames names = rowNames(row);
            if (!group.empty() && names.group != group) return false;
            return query.matches(names.name) || query.matches(names.group);
        };
}

void filterChannels(WindowParts& w) {
    const std::string query = platform::ansiToUtf8(w.channelSearch.text(kQueryCapacity));
    const int chosen = w.groupFilter.currentIndex();
    const std::vector<std::string> groups = w.groupFilter.entries();
    // Entry 0 is every group.
    std::string group =
        chosen > 0 && chosen < static_cast<int>(groups.size()) ? groups[chosen] : std::string();
    w.addressList.setRowFilter(channelFilter(query, std::move(group)));
}

void listGroups(WindowParts& w) {
    std::vector<std::string> entries{ansi(kAllGroupsText)};
    for (std::string& g : w.addressList.distinctTexts(kGroupColumn)) entries.push_back(std::move(g));
    const std::vector<std::string> before = w.groupFilter.entries();
    if (entries == before) return;
    const int was = w.groupFilter.currentIndex();
    const std::string chosen = was > 0 && was < static_cast<int>(before.size()) ? before[was] : std::string();
    const auto at = chosen.empty() ? entries.end() : std::find(entries.begin() + 1, entries.end(), chosen);
    w.groupFilter.setEntries(entries, 1, at == entries.end() ? 0 : static_cast<int>(at - entries.begin()));
    // The group chosen is gone: every group is shown again.
    if (!chosen.empty() && at == entries.end()) filterChannels(w);
}

}  // namespace mivuno::app
