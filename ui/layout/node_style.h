// The part of a `Style` that layout reads, with rems turned into pixels and each axis indexed
// (0 is horizontal, 1 vertical) so that the solver can speak of main and cross axes. Plain
// values: resolving a style allocates nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "ui/layout/style.h"

namespace ui::layout_detail {

inline constexpr int kHorizontal = 0;
inline constexpr int kVertical = 1;
inline constexpr int kStart = 0;
inline constexpr int kEnd = 1;

using OptSize = std::array<std::optional<float>, 2>;

// A length whose rems are already pixels.
struct Dim {
    enum class Kind : uint8_t { Auto, Pixels, Fraction };
    Kind kind = Kind::Auto;
    float value = 0;

    bool is_auto() const { return kind == Kind::Auto; }
    // Pixels, or nothing when auto or a fraction of an unknown size.
    std::optional<float> resolve(std::optional<float> of) const {
        if (kind == Kind::Pixels) return value;
        if (kind == Kind::Fraction && of) return *of * value;
        return std::nullopt;
    }
    float resolve_or_zero(std::optional<float> of) const { return resolve(of).value_or(0.0f); }
};

// Start and end of each axis: [axis][kStart] is left or top.
template <class T>
using AxisEdges = std::array<std::array<T, 2>, 2>;

struct NodeStyle {
    std::array<Dim, 2> size;
    std::array<Dim, 2> min_size;
    std::array<Dim, 2> max_size;
    std::array<Dim, 2> gap;  // [0] between items side by side, [1] between rows
    AxisEdges<Dim> margin;
    AxisEdges<Dim> padding;
    AxisEdges<Dim> inset;
    AxisEdges<float> border{};
    Dim flex_basis;
    float flex_grow = 0;
    float flex_shrink = 1;
    std::optional<float> aspect_ratio;  // width over height
    Display display = Display::Flex;
    Position position = Position::Relative;
    FlexDirection direction = FlexDirection::Row;
    FlexWrap wrap = FlexWrap::NoWrap;
    AlignItems align_items = AlignItems::Stretch;
    std::optional<AlignItems> align_self;
    std::optional<JustifyContent> align_content;  // absent stretches the lines
    JustifyContent justify_content = JustifyContent::Start;
    std::array<Overflow, 2> overflow{Overflow::Visible, Overflow::Visible};

    int main_axis() const {
        return direction == FlexDirection::Row || direction == FlexDirection::RowReverse
                   ? kHorizontal
                   : kVertical;
    }
    bool is_reverse() const {
        return direction == FlexDirection::RowReverse || direction == FlexDirection::ColumnReverse;
    }
    // A box that clips or scrolls has no content-based minimum size.
    bool is_scroll_container() const {
        return overflow[0] != Overflow::Visible || overflow[1] != Overflow::Visible;
    }
};

NodeStyle resolve_style(const Style& style, float rem_size);

}  // namespace ui::layout_detail
