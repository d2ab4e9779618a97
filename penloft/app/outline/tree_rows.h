// TreeRows: the outline rows as the kit's tree list reads them, in place: one row per item, less
// those a drag carries. The pane keeps the rows once; the list copies none of them. Main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/app/outline/rows.h"
#include "ui/kit/tree_list.h"

namespace penloft::app::outline {

class TreeRows final : public ui::TreeItems {
public:
    // Every row of `rows` but those at `left_out`, which is sorted.
    TreeRows(std::shared_ptr<const Rows> rows, std::span<const size_t> left_out);

    // The position in the rows of the item.
    size_t position(size_t item) const { return handed_ ? (*handed_)[item] : item; }
    const std::shared_ptr<const Rows>& rows() const { return rows_; }
    // The same rows with edited texts: the ids and depths must not change.
    void set_rows(std::shared_ptr<const Rows> rows) { rows_ = std::move(rows); }
    // Neither any id, label, depth or place differs.
    bool shows_as(const TreeRows& other) const;

    size_t size() const override { return handed_ ? handed_->size() : rows_->size(); }
    size_t depth(size_t item) const override { return (*rows_)[position(item)].depth; }
    std::string_view id(size_t item) const override { return (*rows_)[position(item)].id.view(); }
    std::string label(size_t item) const override;

private:
    std::shared_ptr<const Rows> rows_;
    // The positions of the items; none when every row is one.
    std::optional<std::vector<uint32_t>> handed_;
};

}  // namespace penloft::app::outline
