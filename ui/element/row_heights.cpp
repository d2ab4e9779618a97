/*
 * Keeps row heights in a flat array, where -1 marks a row not yet measured, and beside it a
 * Fenwick tree that sums the measured heights and counts the measured rows. `set` updates the tree
 * along one path, while `splice` shifts the array and rebuilds the tree in linear time. `top` and
 * `row_at` read both sums from the tree and count the remaining rows at the current mean, so a new
 * measurement can move unmeasured rows without touching their entries.
 */
#include "ui/element/row_heights.h"

#include <bit>
#include <cmath>
#include <cstddef>

namespace ui {

// An estimate that is not finite or not above zero becomes 0. The tree has one node more than
// there are rows because its nodes count from 1.
RowHeights::RowHeights(size_t count, float estimate)
    : count_(count),
      fallback_(std::isfinite(estimate) && estimate > 0 ? estimate : 0),
      heights_(count, -1),
      tree_(count + 1) {}

void RowHeights::set(size_t row, float height) {
    if (row >= count_) return;
    // A row that measures no number counts as empty.
    if (!std::isfinite(height) || height < 0) height = 0;
    const bool known = heights_[row] >= 0;
    // A row measured again adds only the difference: from 20 to 26, each sum grows by 6 and the
    // row counts stay.
    const double change = height - (known ? heights_[row] : 0.0);
    heights_[row] = height;
    measured_sum_ += change;
    if (!known) ++measured_count_;
    // Adding the lowest set bit steps to the next node whose span holds the row: among 8 rows, row
    // 2 updates nodes 3, 4 and 8.
    for (size_t node = row + 1; node <= count_; node += node & -node) {
        tree_[node].measured_sum += change;
        if (!known) ++tree_[node].measured_rows;
    }
}

bool RowHeights::splice(size_t at, size_t removed, size_t inserted) {
    // Subtracting keeps a huge `removed` from wrapping round, as `at + removed` could.
    if (at > count_ || removed > count_ - at) return false;
    const auto first = heights_.begin() + static_cast<std::ptrdiff_t>(at);
    heights_.erase(first, first + static_cast<std::ptrdiff_t>(removed));
    // The erase invalidated `first`, so the position is taken anew.
    heights_.insert(heights_.begin() + static_cast<std::ptrdiff_t>(at), inserted, -1.0f);
    // What was measured still stands for rows unmeasured, even when every measured row went.
    fallback_ = estimate();
    count_ = heights_.size();
    rebuild();
    return true;
}

// Linear in the rows: a node's children have lower numbers, so its sums are complete when the loop
// reaches it and passes them up once.
void RowHeights::rebuild() {
    tree_.assign(count_ + 1, Node{});
    measured_sum_ = 0;
    measured_count_ = 0;
    for (size_t node = 1; node <= count_; ++node) {
        if (const float height = heights_[node - 1]; height >= 0) {
            tree_[node].measured_sum += height;
            ++tree_[node].measured_rows;
            measured_sum_ += height;
            ++measured_count_;
        }
        // Each node's span lies inside its parent's.
        if (const size_t parent = node + (node & -node); parent <= count_) {
            tree_[parent].measured_sum += tree_[node].measured_sum;
            tree_[parent].measured_rows += tree_[node].measured_rows;
        }
    }
}

std::optional<float> RowHeights::measured(size_t row) const {
    if (row >= count_ || heights_[row] < 0) return std::nullopt;
    return heights_[row];
}

float RowHeights::estimate() const {
    if (measured_count_ == 0) return fallback_;
    return static_cast<float>(measured_sum_ / static_cast<double>(measured_count_));
}

double RowHeights::top(size_t row) const {
    if (row > count_) row = count_;
    double sum = 0;
    size_t measured_rows = 0;
    // Dropping the lowest set bit walks disjoint spans back to row 0: for row 6, node 6 holds rows
    // 4 and 5, and node 4 holds rows 0 to 3.
    for (size_t node = row; node > 0; node -= node & -node) {
        sum += tree_[node].measured_sum;
        measured_rows += tree_[node].measured_rows;
    }
    // With only two rows measured, 10 and 30, both among the first five, row 5 starts at 40 + 3 *
    // 20 = 100.
    return sum + static_cast<double>(row - measured_rows) * estimate();
}

size_t RowHeights::row_at(double y) const {
    // Written as a negation so that NaN also answers row 0.
    if (!(y >= 0) || count_ == 0) return 0;
    const double guess = estimate();
    // Descends to the most rows that end at or above `y`; the row after them holds it.
    size_t rows = 0;
    double passed = 0;
    for (size_t step = std::bit_floor(count_); step > 0; step >>= 1) {
        const size_t node = rows + step;
        if (node > count_) continue;
        const Node& span = tree_[node];
        const double height =
            span.measured_sum + static_cast<double>(step - span.measured_rows) * guess;
        // Equality moves on, so a boundary belongs to the row below it: with three rows of 20, `y`
        // = 40 answers row 2. Rows of no height at `y` are passed over too.
        if (passed + height <= y) {
            rows = node;
            passed += height;
        }
    }
    return rows;
}

}  // namespace ui
