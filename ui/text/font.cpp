/*
 * Compares fonts by value, following the shared fallbacks pointer to its list, and makes a font
 * from a family name alone.
 */
#include "ui/text/font.h"

#include <utility>

namespace ui {

bool operator==(const Font& a, const Font& b) {
    const auto fallbacks_equal = [](const auto& x, const auto& y) {
        if (x == y) return true;
        // No list and an empty list count as equal.
        if (!x || !y) return (!x || x->empty()) && (!y || y->empty());
        return *x == *y;
    };
    return a.family == b.family && a.features == b.features && a.weight == b.weight &&
           a.style == b.style && fallbacks_equal(a.fallbacks, b.fallbacks);
}

Font font(std::string family) {
    Font f;
    f.family = std::move(family);
    return f;
}

}  // namespace ui
