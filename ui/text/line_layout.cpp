#include "ui/text/line_layout.h"

#include <algorithm>
#include <cmath>

namespace ui {
namespace {

// The stop at or before `index`.
std::vector<CaretStop>::const_iterator stop_at_or_before(const std::vector<CaretStop>& stops,
                                                         size_t index) {
    auto after = std::upper_bound(stops.begin(), stops.end(), index,
                                  [](size_t i, const CaretStop& stop) { return i < stop.index; });
    return after == stops.begin() ? after : after - 1;
}

}  // namespace

float LineLayout::x_for_index(size_t index) const {
    if (stops.empty()) return 0;
    if (index >= len) return stops.back().x;
    return stop_at_or_before(stops, index)->x;
}

std::optional<size_t> LineLayout::index_for_x(float x) const {
    if (!(x >= 0) || x >= width) return std::nullopt;
    // Where scripts change direction the platform's cluster spans may overlap; the narrowest
    // span holding the point is the character under it.
    std::optional<size_t> found;
    float found_width = INFINITY;
    for (const auto& stop : stops) {
        if (x >= stop.left && x < stop.right && stop.right - stop.left < found_width) {
            found = stop.index;
            found_width = stop.right - stop.left;
        }
    }
    return found;
}

size_t LineLayout::closest_index_for_x(float x) const {
    return closest_index_for_x(x, 0, len);
}

size_t LineLayout::closest_index_for_x(float x, size_t first, size_t last) const {
    size_t best = first;
    float best_distance = INFINITY;
    auto stop = std::lower_bound(stops.begin(), stops.end(), first,
                                 [](const CaretStop& s, size_t i) { return s.index < i; });
    for (; stop != stops.end(); ++stop) {
        if (stop->index > last) break;
        const float distance = std::abs(stop->x - x);
        if (distance < best_distance) {
            best = stop->index;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace ui
