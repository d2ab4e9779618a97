// The heights of a list's rows as far as they have been measured, the mean of those measured
// standing for each of the rest, so that a long list need not measure rows it never showed.
// Finds where a row starts and which row lies at a height in logarithmic time. A plain value;
// main thread only, as its list.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace ui {

class RowHeights {
public:
    // `count` rows, none measured; `estimate` stands for each until one is.
    explicit RowHeights(size_t count = 0, float estimate = 0);

    size_t count() const { return count_; }
    size_t measured_count() const { return measured_count_; }
    void set(size_t row, float height);
    // Replaces rows `at` to `at + removed` by `inserted` rows not yet measured, the rows after
    // them keeping what they measured; false, changing nothing, when those rows are not all there.
    bool splice(size_t at, size_t removed, size_t inserted);
    std::optional<float> measured(size_t row) const;
    // What a row not yet measured counts as: the mean of those measured, or else the estimate
    // it was made with.
    float estimate() const;
    float height(size_t row) const { return measured(row).value_or(estimate()); }
    // From the first row's top; `row` up to `count()`, where it is the total.
    double top(size_t row) const;
    double total() const { return top(count_); }
    // The row whose span holds `y` (from the first row's top): 0 above the first, `count()`
    // below the last.
    size_t row_at(double y) const;

private:
    // Sums the measured rows of `heights_` into `tree_` afresh.
    void rebuild();

    // A Fenwick tree per sum: node i holds the rows (i - lowbit(i), i].
    struct Node {
        double measured_sum = 0;
        size_t measured_rows = 0;
    };

    size_t count_;
    float fallback_;
    std::vector<float> heights_;  // negative while not measured
    std::vector<Node> tree_;
    double measured_sum_ = 0;
    size_t measured_count_ = 0;
};

}  // namespace ui
