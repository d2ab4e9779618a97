#include "ui/paint/scene_damage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ui/paint/wavy_underline.h"

namespace ui {
namespace {

// More areas than this cost more in repaint passes than the pixels they spare.
constexpr size_t kMostAreas = 8;
// How far past a difference a primitive is looked for in the other scene: an edit inserts or
// removes a few primitives in one place, and a longer search costs more than it spares.
constexpr size_t kPairingReach = 16;

Bounds inflated(const Bounds& bounds, float by) {
    return {{bounds.left() - by, bounds.top() - by},
            {bounds.size.width + 2 * by, bounds.size.height + 2 * by}};
}

Bounds spanning(const Bounds& a, const Bounds& b) {
    const float left = std::min(a.left(), b.left());
    const float top = std::min(a.top(), b.top());
    return {{left, top},
            {std::max(a.right(), b.right()) - left, std::max(a.bottom(), b.bottom()) - top}};
}

// Bounds of points, or empty when there are none.
template <class Points>
Bounds around(const Points& points, auto point_of) {
    float left = std::numeric_limits<float>::max();
    float top = left;
    float right = std::numeric_limits<float>::lowest();
    float bottom = right;
    for (const auto& item : points) {
        const Point p = point_of(item);
        left = std::min(left, p.x);
        top = std::min(top, p.y);
        right = std::max(right, p.x);
        bottom = std::max(bottom, p.y);
    }
    if (left > right) return {};
    return {{left, top}, {right - left, bottom - top}};
}

Bounds extent(const Quad& quad) {
    return quad.bounds;
}
// A blur spreads three times its radius at most, whatever box passes draw it.
Bounds extent(const Shadow& shadow) {
    const float blur = std::isfinite(shadow.blur_radius) ? std::max(shadow.blur_radius, 0.0f) : 0;
    return inflated(shadow.bounds, 3 * blur + 2);
}
Bounds extent(const PathPrimitive& path) {
    const Bounds points = around(path.vertices, [](const auto& v) { return v.point; });
    // Mitred joins reach a few stroke widths past their points.
    return inflated(points, path.filled ? 1 : 2 * path.stroke_width + 1);
}
Bounds extent(const Underline& underline) {
    const float swing = underline.wavy ? wave_amplitude(underline) : 0;
    return {{underline.origin.x, underline.origin.y - swing - 1},
            {underline.width, underline.thickness + 2 * swing + 2}};
}
// Glyphs reach above, below and past their origins by up to about their size.
Bounds extent(const GlyphRun& run) {
    const Bounds origins = around(run.glyphs, [](const auto& g) { return g.position; });
    if (run.glyphs.empty()) return {};
    const float size = run.font_size;
    return {{origins.left() - size / 2, origins.top() - 1.5f * size},
            {origins.size.width + 2.5f * size, origins.size.height + 2.25f * size}};
}
Bounds extent(const ImagePrimitive& image) {
    return image.bounds;
}
Bounds extent(const SvgPrimitive& svg) {
    return svg.bounds;
}

bool finite(const Bounds& b) {
    return std::isfinite(b.origin.x) && std::isfinite(b.origin.y) && std::isfinite(b.size.width) &&
           std::isfinite(b.size.height);
}

void add_area(std::vector<Bounds>& areas, Bounds area) {
    if (area.is_empty()) return;
    // An area that meets others takes them in, and may then meet more.
    for (bool merged = true; merged;) {
        merged = false;
        for (auto it = areas.begin(); it != areas.end(); ++it) {
            if (!it->intersect(area).is_empty()) {
                area = spanning(area, *it);
                areas.erase(it);
                merged = true;
                break;
            }
        }
    }
    areas.push_back(area);
    if (areas.size() > kMostAreas) {
        Bounds all = areas.front();
        for (const Bounds& each : areas)
            all = spanning(all, each);
        areas = {all};
    }
}

}  // namespace

Bounds painted_area(const Primitive& primitive) {
    return std::visit(
        [](const auto& p) -> Bounds {
            const Bounds reach = extent(p);
            if (!finite(reach) || !finite(p.mask.bounds)) return p.mask.bounds;
            return reach.intersect(p.mask.bounds);
        },
        primitive);
}

std::vector<Bounds> damaged_areas(const Scene& before, const Scene& after) {
    const auto& old_list = before.primitives;
    const auto& new_list = after.primitives;
    // What both scenes paint first and last is the same paint; what lies between may differ.
    size_t prefix = 0;
    while (prefix < old_list.size() && prefix < new_list.size() &&
           old_list[prefix] == new_list[prefix]) {
        ++prefix;
    }
    size_t suffix = 0;
    while (suffix < old_list.size() - prefix && suffix < new_list.size() - prefix &&
           old_list[old_list.size() - 1 - suffix] == new_list[new_list.size() - 1 - suffix]) {
        ++suffix;
    }
    // Between them, primitives both scenes paint in the same order are paired up: a pixel that
    // no unpaired primitive reaches is painted by the same primitives in the same order in both
    // scenes. So a typed character and a changed status line far apart do not damage all that
    // lies between them in painting order.
    std::vector<Bounds> areas;
    const size_t old_end = old_list.size() - suffix;
    const size_t new_end = new_list.size() - suffix;
    size_t i = prefix;
    size_t j = prefix;
    while (i < old_end && j < new_end) {
        if (old_list[i] == new_list[j]) {
            ++i;
            ++j;
            continue;
        }
        size_t removed = 1;
        size_t added = 1;
        for (size_t d = 1; d <= kPairingReach; ++d) {
            if (i + d < old_end && old_list[i + d] == new_list[j]) {
                removed = d;
                added = 0;
                break;
            }
            if (j + d < new_end && new_list[j + d] == old_list[i]) {
                removed = 0;
                added = d;
                break;
            }
        }
        for (; removed > 0; --removed)
            add_area(areas, painted_area(old_list[i++]));
        for (; added > 0; --added)
            add_area(areas, painted_area(new_list[j++]));
    }
    for (; i < old_end; ++i)
        add_area(areas, painted_area(old_list[i]));
    for (; j < new_end; ++j)
        add_area(areas, painted_area(new_list[j]));
    return areas;
}

}  // namespace ui
