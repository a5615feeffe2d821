// The row-list port: the address list as the core sees it, a channel a row (the window's list view, a plain
// container in mivuno-cli and the tests). Texts are ANSI (code page 936).
#pragma once

#include "addrlist/channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace mivuno::addrlist {

// May be called from any thread. Each call is carried out whole as one step of the thread that owns the list
// (the GUI thread in the window), so a caller on another thread never sees a half-done call; between two
// calls the owner may change the list. The bulk forms are one such step each, whatever the number of rows.
class RowList {
  public:
    virtual ~RowList() = default;

    virtual int count() = 0;
    // Puts rows in at index, in their order; the rows at index and below move down. An index below 0 counts
    // as 0, one beyond the end as the end.
    virtual void insertRows(int index, std::vector<Channel> rows) = 0;
    // Up to n rows from first on: fewer (or none) where the list ends before.
    virtual std::vector<Channel> readRows(int first, int n) = 0;
    // The same, but nothing when the list's owner did not answer (a window that is ending). A caller that
    // writes what it read over something (the list file, the list itself) reads this way, so that a list it
    // could not read is never taken for an empty one. A list that always answers need not override it.
    virtual std::optional<std::vector<Channel>> tryReadRows(int first, int n) { return readRows(first, n); }
    virtual void deleteAll() = 0;

    // A number that changes with every change of the list, whoever makes it (this port, a command of the
    // window on the list itself), and never comes back to an earlier value.
    virtual std::uint64_t revision() = 0;
    // Deletes every row when the list has not changed since revision() gave this value; otherwise does
    // nothing and returns false. This is how a worker that has read the list knows that it deletes only what
    // it read.
    virtual bool deleteAllIfUnchanged(std::uint64_t revision) = 0;

    // Single-row forms of the bulk calls.
    void insertRow(int index, std::string_view name, std::string_view address) {
        insertRow(index, Channel(name, address));
    }
    void insertRow(int index, Channel channel) {
        std::vector<Channel> one;
        one.push_back(std::move(channel));
        insertRows(index, std::move(one));
    }
    std::optional<Channel> readRow(int index) {
        std::vector<Channel> one = readRows(index, 1);
        if (one.empty()) return std::nullopt;
        return std::move(one.front());
    }
};

}  // namespace mivuno::addrlist
