// The row-list port over a plain vector, for mivuno-cli and the tests. Not locked: one thread uses it.
#pragma once

#include "addrlist/row_list.h"

namespace mivuno::addrlist {

class VectorRowList : public RowList {
  public:
    VectorRowList() = default;
    explicit VectorRowList(std::vector<Channel> rows) : rows_(std::move(rows)) {}

    int count() override { return static_cast<int>(rows_.size()); }
    void insertRows(int index, std::vector<Channel> rows) override;
    std::vector<Channel> readRows(int first, int n) override;
    void deleteAll() override;
    std::uint64_t revision() override { return revision_; }
    bool deleteAllIfUnchanged(std::uint64_t revision) override;

    const std::vector<Channel>& rows() const { return rows_; }
    // Hands the rows over and leaves the list empty.
    std::vector<Channel> take() {
        ++revision_;
        return std::move(rows_);
    }

  private:
    std::vector<Channel> rows_;
    std::uint64_t revision_ = 0;
};

}  // namespace mivuno::addrlist
