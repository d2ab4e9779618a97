// Bisection that spreads n keys between two neighbours, shared by the plain and jittered forms.
// Internal to the fractional index.
#pragma once

#include <optional>
#include <vector>

#include "vorn/fractional_index/fractional_index.h"

namespace vorn::detail {

// Appends n keys in ascending order: the middle key is made first, then the keys to its left,
// then those to its right. False, with `out` partly filled, when a middle key cannot be made.
// Recursion depth is log2(n).
template <class MakeMiddle>
bool spread_keys(const std::optional<FractionalIndex>& lower,
                 const std::optional<FractionalIndex>& upper, size_t n, MakeMiddle& make_middle,
                 std::vector<FractionalIndex>& out) {
    if (n == 0) return true;
    std::optional<FractionalIndex> middle = make_middle(lower, upper);
    if (!middle) return false;
    const size_t left = n / 2;
    if (!spread_keys(lower, middle, left, make_middle, out)) return false;
    out.push_back(*middle);
    return spread_keys(middle, upper, n - left - 1, make_middle, out);
}

}  // namespace vorn::detail
