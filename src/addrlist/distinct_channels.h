// The channels a de-duplication keeps. Its rules:
// - Sources are told apart by their addresses alone, byte for byte (headers and labels are no part of an
//   address); two empty addresses are equal.
// - A source whose address a channel kept before it has already is dropped.
// - A channel of the same name as one kept before it gives that channel its sources that are left, after
//   the ones it has; the first channel's group, attributes and lines are the ones kept.
// - A channel left without sources is dropped (one that came without any is kept when its name is new).
// - The kept channels are ordered by name, bytes compared as unsigned.
#pragma once

#include "addrlist/channel.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mivuno::addrlist {

// The channels a de-duplication of channels keeps, in their order (the rules above).
std::vector<Channel> distinctChannels(std::vector<Channel> channels);

class DistinctChannels {
  public:
    // Keeps the channel, or what is left of it, by the rules above; true when anything of it was kept.
    bool add(Channel channel);
    std::size_t size() const { return channels_.size(); }
    // The kept channels in their order; afterwards nothing is kept.
    std::vector<Channel> take();
    // Drops every kept channel.
    void clear();
    // Makes room for this many channels and sources, of names and addresses of these sizes in all.
    void reserve(std::size_t channels, std::size_t nameBytes, std::size_t sources, std::size_t addressBytes);

  private:
    // An open-addressing set of texts kept side by side in one block: 0 is a free slot, k the text k - 1.
    class TextIndex {
      public:
        // The number of the text (from 0), or -1.
        std::int64_t find(std::string_view text, std::uint64_t hash) const;
        void add(std::string_view text, std::uint64_t hash, std::uint32_t value);
        std::uint32_t valueOf(std::int64_t text) const { return values_[static_cast<std::size_t>(text)]; }
        void reserve(std::size_t texts, std::size_t bytes);
        void clear();

      private:
        std::size_t slotOf(std::string_view text, std::uint64_t hash) const;
        void grow(std::size_t slots);

        std::string bytes_;
        std::vector<std::uint64_t> offsets_;
        std::vector<std::uint32_t> lengths_;
        std::vector<std::uint64_t> hashes_;
        std::vector<std::uint32_t> values_;
        std::vector<std::uint32_t> slots_;
    };

    std::vector<Channel> channels_;          // in the order kept
    std::vector<std::string_view> scratch_;  // the addresses of the channel being kept
    std::vector<bool> fresh_;                // which of them are new
    TextIndex addresses_;                    // every kept source's address
    TextIndex names_;                        // every kept channel's name -> its index in channels_
};

}  // namespace mivuno::addrlist
