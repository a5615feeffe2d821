/*
 * Merges channels by name and drops addresses already seen, using two hash indexes that hold their
 * own copies of the texts. Each incoming channel has its addresses checked and registered first;
 * then it joins the kept channel of its name, is dropped, or is kept as a new one. The name index
 * gives positions in channels_, so that vector keeps its order until take() empties the indexes
 * and sorts.
 */
#include "addrlist/distinct_channels.h"

#include <algorithm>
#include <functional>

namespace mivuno::addrlist {

std::size_t DistinctChannels::TextIndex::slotOf(std::string_view text, std::uint64_t hash) const {
    // The mask works only with a power of two: with 1024 slots, hash 2050 starts at slot 2 and
    // tries 3 next. The search ends at the text's own slot or at the free one where it would go,
    // and it can end only because add keeps at least half of the slots free.
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = hash & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        const std::size_t k = slots_[at] - 1;
        if (hashes_[k] == hash && lengths_[k] == text.size() &&
            std::string_view(bytes_).substr(offsets_[k], lengths_[k]) == text)
            return at;
    }
    return at;
}

std::int64_t DistinctChannels::TextIndex::find(std::string_view text, std::uint64_t hash) const {
    if (slots_.empty()) return -1;
    const std::size_t at = slotOf(text, hash);
    return slots_[at] == 0 ? -1 : static_cast<std::int64_t>(slots_[at]) - 1;
}

// The text must not be in the index yet, so callers use find first; a repeated text would take
// over the slot of the earlier one.
void DistinctChannels::TextIndex::add(std::string_view text, std::uint64_t hash, std::uint32_t value) {
    if (slots_.empty()) grow(1024);
    const std::size_t at = slotOf(text, hash);
    offsets_.push_back(bytes_.size());
    lengths_.push_back(static_cast<std::uint32_t>(text.size()));
    bytes_.append(text);
    hashes_.push_back(hash);
    values_.push_back(value);
    slots_[at] = static_cast<std::uint32_t>(hashes_.size());
    // The 513th text makes 1026 > 1024, so the table doubles to 2048.
    if (hashes_.size() * 2 > slots_.size()) grow(slots_.size() * 2);
}

void DistinctChannels::TextIndex::grow(std::size_t slots) {
    slots_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    // The stored hashes are enough to place the texts again, and as the texts all differ, none has
    // to be compared.
    for (std::size_t k = 0; k < hashes_.size(); ++k) {
        std::size_t at = hashes_[k] & mask;
        while (slots_[at] != 0) at = (at + 1) & mask;
        slots_[at] = static_cast<std::uint32_t>(k + 1);
    }
}

void DistinctChannels::TextIndex::reserve(std::size_t texts, std::size_t bytes) {
    bytes_.reserve(bytes);
    offsets_.reserve(texts);
    lengths_.reserve(texts);
    hashes_.reserve(texts);
    values_.reserve(texts);
    std::size_t slots = 1024;
    while (slots < texts * 2) slots *= 2;
    if (slots > slots_.size()) grow(slots);
}

void DistinctChannels::TextIndex::clear() {
    std::string().swap(bytes_);  // an assigned empty string would keep the buffer
    offsets_ = {};
    lengths_ = {};
    hashes_ = {};
    values_ = {};
    slots_ = {};
}

bool DistinctChannels::add(Channel channel) {
    const std::hash<std::string_view> hash;
    // These views point into the channel's buffer, so they are read only before its sources are
    // set or it is moved away.
    scratch_.clear();
    channel.forEachAddress([&](std::string_view address, std::string_view) { scratch_.push_back(address); });
    // Which sources are new; a new one is kept (by this channel or the one of its name), so its address is
    // counted at once, and a second source of the same address in this channel is dropped.
    std::vector<bool>& fresh = fresh_;
    fresh.assign(scratch_.size(), false);
    bool allFresh = true, anyFresh = false;
    for (std::size_t i = 0; i < scratch_.size(); ++i) {
        const std::uint64_t h = hash(scratch_[i]);
        fresh[i] = addresses_.find(scratch_[i], h) < 0;
        // Only the presence of an address matters, so its value is a plain 0.
        if (fresh[i]) addresses_.add(scratch_[i], h, 0);
        allFresh = allFresh && fresh[i];
        anyFresh = anyFresh || fresh[i];
    }
    const std::uint64_t nameHash = hash(channel.name());
    const std::int64_t named = names_.find(channel.name(), nameHash);
    if (named >= 0) {
        // Also the way out for a channel of a known name that came without sources. No address was
        // registered in this case.
        if (!anyFresh) return false;
        std::vector<Source> given = channel.sources();
        Channel& into = channels_[names_.valueOf(named)];
        std::vector<Source> sources = into.sources();
        // fresh and given run in step, because forEachAddress and sources() both start a source at
        // each address record.
        for (std::size_t i = 0; i < given.size(); ++i)
            if (fresh[i]) sources.push_back(std::move(given[i]));
        into.setSources(sources);
        return true;
    }
    // The first test lets a channel that came without sources through when its name is new.
    if (!scratch_.empty() && !anyFresh) return false;
    if (!allFresh) {
        std::vector<Source> sources = channel.sources();
        std::vector<Source> left;
        for (std::size_t i = 0; i < sources.size(); ++i)
            if (fresh[i]) left.push_back(std::move(sources[i]));
        channel.setSources(left);
    }
    // Goes before the push_back: the current size is the index the channel is about to get, and
    // the move would take its name away.
    names_.add(channel.name(), nameHash, static_cast<std::uint32_t>(channels_.size()));
    channels_.push_back(std::move(channel));
    return true;
}

std::vector<Channel> distinctChannels(std::vector<Channel> channels) {
    DistinctChannels distinct;
    // Room for every name and address at once: no index grows by copying itself.
    std::size_t sources = 0, addressBytes = 0, nameBytes = 0;
    for (const Channel& c : channels) {
        nameBytes += c.name().size();
        c.forEachAddress([&](std::string_view address, std::string_view) {
            ++sources;
            addressBytes += address.size();
        });
    }
    distinct.reserve(channels.size(), nameBytes, sources, addressBytes);
    for (Channel& c : channels) distinct.add(std::move(c));
    channels = std::vector<Channel>();
    return distinct.take();
}

void DistinctChannels::reserve(std::size_t channels, std::size_t nameBytes, std::size_t sources,
                               std::size_t addressBytes) {
    channels_.reserve(channels);
    names_.reserve(channels, nameBytes);
    addresses_.reserve(sources, addressBytes);
}

std::vector<Channel> DistinctChannels::take() {
    // The indexes are done with: they go before the ordered list is made.
    addresses_.clear();
    names_.clear();
    struct Key {
        std::string_view name;
        std::uint32_t kept;
    };
    std::vector<Key> keys;
    keys.reserve(channels_.size());
    for (std::size_t i = 0; i < channels_.size(); ++i)
        keys.push_back({channels_[i].name(), static_cast<std::uint32_t>(i)});
    // std::string_view compares its characters as unsigned bytes (char_traits<char>::compare is memcmp).
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
    std::vector<Channel> out;
    out.reserve(keys.size());
    for (const Key& k : keys) out.push_back(std::move(channels_[k.kept]));
    clear();
    return out;
}

void DistinctChannels::clear() {
    channels_ = {};
    addresses_.clear();
    names_.clear();
    scratch_ = {};
    fresh_ = {};
}

}  // namespace mivuno::addrlist
