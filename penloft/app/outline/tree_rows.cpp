/*
 * Maps list items to row positions without copying rows. With nothing left out `handed_` stays
 * empty and an item is its own position; otherwise it lists the kept positions, and the accessors
 * reach the rows through position().
 */
#include "penloft/app/outline/tree_rows.h"

#include <algorithm>

#include "penloft/shared/outline/row_label.h"

namespace penloft::app::outline {

TreeRows::TreeRows(std::shared_ptr<const Rows> rows, std::span<const size_t> left_out)
    : rows_(std::move(rows)) {
    if (left_out.empty()) return;
    handed_.emplace();
    handed_->reserve(rows_->size() - left_out.size());
    auto next_left_out = left_out.begin();
    for (size_t at = 0; at < rows_->size(); ++at) {
        // One cursor is enough because `left_out` is sorted: of 5 rows with {1, 3} left out, items
        // 0, 1, 2 map to rows 0, 2, 4.
        if (next_left_out != left_out.end() && *next_left_out == at) {
            ++next_left_out;
            continue;
        }
        handed_->push_back(static_cast<uint32_t>(at));
    }
}

bool TreeRows::shows_as(const TreeRows& other) const {
    if (size() != other.size()) return false;
    for (size_t item = 0; item < size(); ++item) {
        const OutlineEntry& a = (*rows_)[position(item)];
        const OutlineEntry& b = (*other.rows_)[other.position(item)];
        // What a label is made of, rather than the label, which would be built for every row.
        if (a.id != b.id || a.depth != b.depth || a.text != b.text || a.detail != b.detail ||
            a.kind != b.kind || a.children != b.children) {
            return false;
        }
    }
    return true;
}

std::string TreeRows::label(size_t item) const {
    return shared::outline::row_label((*rows_)[position(item)]);
}

}  // namespace penloft::app::outline
