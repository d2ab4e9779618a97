// A box's padding, borders and size limits as one query sees them: fractions resolved against
// its containing block. Internal to the layout folder.
#pragma once

#include <algorithm>
#include <array>
#include <limits>

#include "ui/layout/layout_engine.h"
#include "ui/layout/node_style.h"

namespace ui::layout_detail {

inline constexpr float kUnbounded = std::numeric_limits<float>::infinity();

// CSS lets the minimum win over the maximum.
inline float clamp_between(float value, float min, float max) {
    return std::max(min, std::min(value, max));
}

struct BoxModel {
    AxisEdges<float> padding_border{};  // physical sides
    std::array<float, 2> padding_border_sum{};
    OptSize size;                     // definite border-box size from the style, clamped
    std::array<float, 2> min_size{};  // never below the padding and borders
    std::array<float, 2> max_size{kUnbounded, kUnbounded};

    // Padding fractions are of the containing block's width on both axes, as in CSS.
    static BoxModel of(const NodeStyle& style, const OptSize& containing_block) {
        BoxModel box;
        for (int axis = 0; axis < 2; ++axis) {
            for (int side = 0; side < 2; ++side)
                box.padding_border[axis][side] =
                    std::max(0.0f, style.padding[axis][side].resolve_or_zero(containing_block[0])) +
                    std::max(0.0f, style.border[axis][side]);
            box.padding_border_sum[axis] =
                box.padding_border[axis][0] + box.padding_border[axis][1];
            box.min_size[axis] =
                std::max(box.padding_border_sum[axis],
                         style.min_size[axis].resolve(containing_block[axis]).value_or(0.0f));
            box.max_size[axis] =
                style.max_size[axis].resolve(containing_block[axis]).value_or(kUnbounded);
            if (auto size = style.size[axis].resolve(containing_block[axis]))
                box.size[axis] = box.clamp(axis, *size);
        }
        box.fill_by_ratio(style.aspect_ratio);
        return box;
    }

    // Keeps the padding and borders and drops what the style says of the size.
    void drop_style_size() {
        size = {};
        min_size = padding_border_sum;
        max_size = {kUnbounded, kUnbounded};
    }

    float clamp(int axis, float value) const {
        return clamp_between(value, min_size[axis], max_size[axis]);
    }

    // With one side fixed, an aspect ratio gives the other.
    void fill_by_ratio(std::optional<float> ratio) {
        if (!ratio) return;
        if (size[0] && !size[1]) size[1] = clamp(1, *size[0] / *ratio);
        if (size[1] && !size[0]) size[0] = clamp(0, *size[1] * *ratio);
    }
};

// The space left inside a box for its content.
inline AvailableSpace inner_space(AvailableSpace outer, float padding_border, float max_size) {
    if (outer.kind != AvailableSpace::Kind::Definite) return outer;
    return AvailableSpace::definite(
        std::max(0.0f, std::min(outer.pixels, max_size) - padding_border));
}

}  // namespace ui::layout_detail
