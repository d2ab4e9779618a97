/*
 * Answers caret questions about a shaped line: from byte offset to x, from x to offset, and by a
 * stop's place in the line. A line with stops of its own searches them directly. A joined line
 * finds the piece concerned by binary search, passes the question on in that piece's own offsets
 * and x, and moves the answer back, so pieces may themselves be joined. The searches rely on stops
 * and pieces being in ascending order.
 */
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
    // An index before the first stop gets the first stop. With no stops this is the end iterator,
    // so callers check for that before reading it.
    return after == stops.begin() ? after : after - 1;
}

// The piece that holds `index`; the last one for its end and past it.
const LinePiece& piece_at(const std::vector<LinePiece>& pieces, size_t index) {
    const auto after =
        std::upper_bound(pieces.begin(), pieces.end(), index,
                         [](size_t i, const LinePiece& piece) { return i < piece.offset; });
    return after == pieces.begin() ? *after : *(after - 1);
}

}  // namespace

size_t LineLayout::stop_count() const {
    if (pieces.empty()) return stops.size();
    // Neighbouring pieces share the stop where they meet, and `first_stop` counts it once: pieces
    // of 4 and 3 stops have `first_stop` 0 and 3, and 6 stops in all.
    return pieces.back().first_stop + pieces.back().line->stop_count();
}

CaretStop LineLayout::stop(size_t i) const {
    if (pieces.empty()) return stops[i];
    const auto after =
        std::upper_bound(pieces.begin(), pieces.end(), i,
                         [](size_t at, const LinePiece& piece) { return at < piece.first_stop; });
    // The shared stop is read from the later piece, where it carries the span of the cluster that
    // follows instead of an empty one.
    const LinePiece& piece = *(after - 1);
    CaretStop moved = piece.line->stop(i - piece.first_stop);
    moved.index += piece.offset;
    moved.x += piece.x;
    moved.left += piece.x;
    moved.right += piece.x;
    return moved;
}

size_t LineLayout::stops_before(size_t index) const {
    if (pieces.empty()) {
        return static_cast<size_t>(
            std::lower_bound(stops.begin(), stops.end(), index,
                             [](const CaretStop& stop, size_t i) { return stop.index < i; }) -
            stops.begin());
    }
    if (index > len) return stop_count();
    const LinePiece& piece = piece_at(pieces, index);
    return piece.first_stop + piece.line->stops_before(index - piece.offset);
}

float LineLayout::x_for_index(size_t index) const {
    if (!pieces.empty()) {
        const LinePiece& piece = piece_at(pieces, index);
        return piece.x + piece.line->x_for_index(index - piece.offset);
    }
    if (stops.empty()) return 0;
    if (index >= len) return stops.back().x;
    return stop_at_or_before(stops, index)->x;
}

std::optional<size_t> LineLayout::index_for_x(float x) const {
    // Written as a negation so that NaN is turned away too.
    if (!(x >= 0) || x >= width) return std::nullopt;
    if (!pieces.empty()) {
        // Pieces run left to right without overlapping.
        const auto after =
            std::upper_bound(pieces.begin(), pieces.end(), x,
                             [](float at, const LinePiece& piece) { return at < piece.x; });
        const LinePiece& piece = *(after - 1);
        const auto found = piece.line->index_for_x(x - piece.x);
        if (!found) return std::nullopt;
        return *found + piece.offset;
    }
    // Where scripts change direction the platform's cluster spans may overlap; the narrowest
    // span holding the point is the character under it.
    std::optional<size_t> found;
    float found_width = INFINITY;
    for (const auto& stop : stops) {
        // An empty span holds no x, so the end stop is never found.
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
    // The scan can't end once distances grow, because x may turn back where the direction of the
    // text changes.
    for (size_t i = stops_before(first); i < stop_count(); ++i) {
        const CaretStop stop = this->stop(i);
        if (stop.index > last) break;
        const float distance = std::abs(stop.x - x);
        if (distance < best_distance) {
            best = stop.index;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace ui
