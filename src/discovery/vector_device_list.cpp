/*
 * Keeps devices as text entries addressed by position, each with room for a device record. An
 * entry starts with its text alone and gets its record in a later call. Only reset() removes
 * entries, so an index stays good until then; after it, the same index may be out of range or name
 * another entry.
 */
#include "discovery/vector_device_list.h"

#include <cctype>

namespace mivuno::discovery {
namespace {

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        // std::tolower needs a value in the unsigned char range; a plain char above 127 could be
        // negative.
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) return false;
    }
    return true;
}

}  // namespace

int VectorDeviceList::findPrefix(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (startsWithIgnoringCase(entries_[i].text, text)) return static_cast<int>(i);
    return -1;
}

int VectorDeviceList::findExact(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (entries_[i].text == text) return static_cast<int>(i);
    return -1;
}

int VectorDeviceList::add(std::string_view text) {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.push_back({std::string(text), nullptr});
    return static_cast<int>(entries_.size() - 1);
}

// An entry takes a record once, and only if its text equals the record's hostPort, so a stale
// index cannot tie the record to another device.
bool VectorDeviceList::attach(int index, std::shared_ptr<CastDevice> record) {
    if (!record) return false;
    // Read before locking, so the list is not held while the record makes its snapshot.
    const std::string hostPort(fieldText(record->snapshot().hostPort));
    std::lock_guard<std::mutex> hold(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return false;
    Entry& entry = entries_[static_cast<std::size_t>(index)];
    if (entry.record || entry.text != hostPort) return false;
    entry.record = std::move(record);
    return true;
}

std::shared_ptr<CastDevice> VectorDeviceList::recordAt(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index < 0 || static_cast<std::size_t>(index) >= entries_.size()) return nullptr;
    return entries_[static_cast<std::size_t>(index)].record;
}

int VectorDeviceList::selection() {
    std::lock_guard<std::mutex> hold(lock_);
    return selection_;
}

int VectorDeviceList::count() {
    std::lock_guard<std::mutex> hold(lock_);
    return static_cast<int>(entries_.size());
}

void VectorDeviceList::reset() {
    std::lock_guard<std::mutex> hold(lock_);
    entries_.clear();
    selection_ = -1;
}

bool VectorDeviceList::select(int index) {
    std::lock_guard<std::mutex> hold(lock_);
    if (index < -1 || index >= static_cast<int>(entries_.size())) return false;
    selection_ = index;
    return true;
}

std::vector<VectorDeviceList::Entry> VectorDeviceList::entries() const {
    std::lock_guard<std::mutex> hold(lock_);
    // A copy: later adds do not show in it, but the records are shared with the list.
    return entries_;
}

}  // namespace mivuno::discovery
