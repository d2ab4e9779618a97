/*
 * Compares two tree ops, plain fields first; present positions match when they are the same
 * pointer or their pointees are equal.
 */
#include "vorn/common/tree_op.h"

namespace vorn {

bool operator==(const TreeOp& a, const TreeOp& b) {
    if (a.kind != b.kind || a.target != b.target || a.parent != b.parent) return false;
    if (a.position.has_value() != b.position.has_value()) return false;
    if (!a.position) return true;
    const auto& x = *a.position;
    const auto& y = *b.position;
    return x == y || (x != nullptr && y != nullptr && *x == *y);
}

}  // namespace vorn
