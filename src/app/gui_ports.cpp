/*
 * Puts the core's device list, row list, file choice and icon making to work on the window's
 * widgets. A channel travels as one packed string in a row's datum: it is packed on the way into
 * the list view and unpacked on the way out, while a single cell's text is looked up in the packed
 * form. Changes to the rows count up a revision and run the change callback in the same trip to
 * the GUI thread. A worker can therefore take the revision, read the rows, work on them, and
 * replace them only if nothing changed meanwhile.
 */
#include "app/gui_ports.h"

#include "ui/file_dialog.h"
#include "ui/gui_thread.h"

namespace mivuno::app {

int GuiDeviceList::findPrefix(std::string_view text) {
    return list_.findPrefix(text);
}

int GuiDeviceList::findExact(std::string_view text) {
    return list_.findExact(text);
}

int GuiDeviceList::add(std::string_view text) {
    return list_.add(text);
}

// A null record is refused at once, because an empty datum is what marks an entry as still free.
bool GuiDeviceList::attach(int index, std::shared_ptr<discovery::CastDevice> record) {
    if (!record) return false;
    // Read before the trip: the record's lock is never held while waiting for the GUI thread.
    const std::string hostPort(discovery::fieldText(record->snapshot().hostPort));
    // The test and the attach are one step on the GUI thread, so no reset and refill can come between them.
    auto attached = ui::runOnGuiThread([&] {
        // The index may be stale. If add gave 2 and the list was then reset, count() is 0 and 2
        // fails the range test; after a refill, entry 2 may name another device, which the text
        // comparison catches. An entry that has a record keeps it.
        if (index < 0 || index >= list_.count() || list_.itemData(index) || list_.itemText(index) != hostPort)
            return false;
        return list_.setItemData(index, record);
    });
    return attached.value_or(false);
}

std::shared_ptr<discovery::CastDevice> GuiDeviceList::recordAt(int index) {
    return list_.itemDataAs<discovery::CastDevice>(index);
}

int GuiDeviceList::selection() {
    return list_.currentSelection();
}

int GuiDeviceList::count() {
    return list_.count();
}

void GuiDeviceList::reset() {
    list_.reset();
}

namespace {

// Order and count are kept: channel i becomes row i, and the channels are moved from.
std::vector<ui::ListViewRow> toViewRows(std::vector<addrlist::Channel> rows) {
    std::vector<ui::ListViewRow> cells;
    cells.reserve(rows.size());
    for (addrlist::Channel& c : rows) cells.push_back(channelRow(std::move(c)));
    return cells;
}

std::vector<addrlist::Channel> fromViewRows(std::vector<ui::ListViewRow> cells) {
    std::vector<addrlist::Channel> rows;
    rows.reserve(cells.size());
    for (ui::ListViewRow& c : cells) rows.push_back(rowChannel(std::move(c)));
    return rows;
}

}  // namespace

// The text cells stay empty on purpose: an empty cell is what sends channelCellText and rowChannel
// to the datum.
ui::ListViewRow channelRow(addrlist::Channel channel) {
    channel.shrink();
    ui::ListViewRow row;
    row[ui::kListViewDatum] = std::move(channel).takePacked();
    return row;
}

std::string channelCellText(const ui::ListViewRow& row, int column) {
    const std::string& datum = row[ui::kListViewDatum];
    // A text set on the row itself (ui::ListView::setText) stands before the channel's.
    if (datum.empty() || !row[static_cast<std::size_t>(column)].empty())
        return row[static_cast<std::size_t>(column)];
    // A column that is neither name nor group is read as the address.
    const char tag = column == kNameColumn    ? addrlist::Channel::kName
                     : column == kGroupColumn ? addrlist::Channel::kGroup
                                              : addrlist::Channel::kAddress;
    addrlist::Channel::Reader reader(datum);
    addrlist::Channel::Record r;
    // The first record with the tag wins, so of several addresses the first is shown; a channel
    // without that tag gives an empty text.
    while (reader.next(r))
        if (r.tag == tag) return std::string(r.bytes);
    return {};
}

// An empty cell means "not replaced", so blanking a cell does not blank the channel's own text.
addrlist::Channel rowChannel(ui::ListViewRow row) {
    // A row put in by other means than channelRow (its datum empty) is the channel of its two texts.
    if (row[ui::kListViewDatum].empty()) return addrlist::Channel(row[kNameColumn], row[kAddressColumn]);
    addrlist::Channel channel = addrlist::Channel::fromPacked(std::move(row[ui::kListViewDatum]));
    // Texts set on the row itself take the place of the channel's name, first address and group.
    if (!row[kNameColumn].empty()) channel.setName(row[kNameColumn]);
    if (!row[kGroupColumn].empty()) channel.setGroup(row[kGroupColumn]);
    if (!row[kAddressColumn].empty()) {
        // Only the first address changes: sources A and B with the cell text X become X and B. A
        // channel without sources gets an empty one first, since front() needs an element.
        std::vector<addrlist::Source> sources = channel.sources();
        if (sources.empty()) sources.emplace_back();
        sources.front().address = row[kAddressColumn];
        channel.setSources(sources);
    }
    return channel;
}

int GuiRowList::count() {
    return view_.count();
}

// The rows are packed before the trip, which keeps that work off the GUI thread. Even an empty
// rows raises the revision.
void GuiRowList::insertRows(int index, std::vector<addrlist::Channel> rows) {
    std::vector<ui::ListViewRow> cells = toViewRows(std::move(rows));
    ui::runOnGuiThread([&] {
        ++revision_;
        view_.insertRows(index, std::move(cells));
        changed();
    });
}

// A failed read looks like an empty range here; tryReadRows tells the two apart.
std::vector<addrlist::Channel> GuiRowList::readRows(int first, int n) {
    return tryReadRows(first, n).value_or(std::vector<addrlist::Channel>());
}

std::optional<std::vector<addrlist::Channel>> GuiRowList::tryReadRows(int first, int n) {
    std::optional<std::vector<ui::ListViewRow>> cells = view_.tryReadRows(first, n);
    if (!cells) return std::nullopt;
    return fromViewRows(std::move(*cells));
}

void GuiRowList::deleteAll() {
    ui::runOnGuiThread([&] {
        ++revision_;
        view_.deleteAll();
        changed();
    });
}

// 0 is the starting count and also the answer when the trip yields no value.
std::uint64_t GuiRowList::revision() {
    return ui::runOnGuiThread([&] { return revision_; }).value_or(0);
}

// Take the revision before reading the rows, so that a change during the read is noticed too. With
// 5 taken and an insert since, revision_ is 6: the rows stay and the result is false.
bool GuiRowList::deleteAllIfUnchanged(std::uint64_t revision) {
    auto deleted = ui::runOnGuiThread([&] {
        if (revision != revision_) return false;
        ++revision_;
        view_.deleteAll();
        changed();
        return true;
    });
    return deleted.value_or(false);
}

int GuiRowList::removeRowsMarked(int kind) {
    return ui::runOnGuiThread([&] {
               const int removed = view_.removeRowsMarked(kind);
               // Counted after the removal, unlike the other changes, because only its result
               // tells whether anything changed. When no row goes, a revision taken earlier stays
               // valid.
               if (removed > 0) {
                   ++revision_;
                   changed();
               }
               return removed;
           })
        .value_or(0);
}

namespace {

// The order is kept, so a filterIndex means the same filter on both sides.
std::vector<ui::FileFilter> toUiFilters(const std::vector<addrlist::FileFilter>& filters) {
    std::vector<ui::FileFilter> out;
    out.reserve(filters.size());
    for (const addrlist::FileFilter& f : filters) out.push_back({f.name, f.pattern});
    return out;
}

}  // namespace

std::optional<std::vector<std::string>> GuiFileChooser::openFiles(
    const std::vector<addrlist::FileFilter>& filters, int filterIndex) {
    ui::OpenFileRequest request;
    request.filters = toUiFilters(filters);
    request.filterIndex = filterIndex;
    request.several = true;
    std::optional<std::vector<ui::FilePath>> picked = ui::openFileDialog(owner_, request);
    if (!picked) return std::nullopt;
    std::vector<std::string> paths;
    paths.reserve(picked->size());
    for (ui::FilePath& p : *picked) paths.push_back(std::move(p.native));
    return paths;
}

std::optional<addrlist::SaveChoice> GuiFileChooser::saveFile(const std::vector<addrlist::FileFilter>& filters,
                                                             int filterIndex,
                                                             const std::string& defaultExtension) {
    ui::SaveFileRequest request;
    request.filters = toUiFilters(filters);
    request.filterIndex = filterIndex;
    request.defaultExtension = defaultExtension;
    std::optional<ui::SavedFile> saved = ui::saveFileDialog(owner_, request);
    if (!saved) return std::nullopt;
    // The index handed back is the one the dialog reports, which may differ from the filterIndex
    // passed in.
    return addrlist::SaveChoice{std::move(saved->path.native), saved->filterIndex};
}

// Null means either that no image was found in the bytes or that no picture could be made from it.
std::shared_ptr<const discovery::DeviceIcon> GuiIconMaker::makeIcon(std::string_view bytes) {
    // Of an ICO only the one picture it is made from is decoded (a device may list thousands).
    const std::optional<std::string> image = discovery::iconBytesToDecode(bytes);
    if (!image) return nullptr;
    std::shared_ptr<const ui::Icon> picture = ui::iconFromImageBytes(*image);
    if (!picture) return nullptr;
    return std::make_shared<const WindowIcon>(std::move(picture));
}

}  // namespace mivuno::app
