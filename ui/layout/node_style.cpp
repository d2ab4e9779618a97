/*
 * Turns an element's style into the per-axis values that layout reads. Rems become pixels here,
 * while fractions stay fractions, because the containing size they need is known only when a `Dim`
 * is resolved during layout. Numbers that are infinite or not a number are replaced on the way, so
 * none reaches the result.
 */
#include "ui/layout/node_style.h"

#include <algorithm>
#include <cmath>
#include <variant>

namespace ui::layout_detail {
namespace {

// A length that is no number would poison every sum it enters; it counts as auto.
Dim checked(Dim d) {
    return std::isfinite(d.value) ? d : Dim{};
}

Dim dim(const Length& length, float rem_size) {
    if (const auto* p = std::get_if<Pixels>(&length)) return checked({Dim::Kind::Pixels, p->value});
    // Checked after the multiplication, so a bad `rem_size` or an overflowing product also ends as
    // auto; 1.5 rems at 16 give 24 pixels.
    if (const auto* r = std::get_if<Rems>(&length))
        return checked({Dim::Kind::Pixels, r->value * rem_size});
    if (const auto* f = std::get_if<Fraction>(&length))
        return checked({Dim::Kind::Fraction, f->value});
    return {};
}

// Where auto has no meaning, such a length counts as zero.
Dim dim(const DefiniteLength& length, float rem_size) {
    Dim d;
    if (const auto* p = std::get_if<Pixels>(&length)) {
        d = {Dim::Kind::Pixels, p->value};
    } else if (const auto* r = std::get_if<Rems>(&length)) {
        d = {Dim::Kind::Pixels, r->value * rem_size};
    } else {
        d = {Dim::Kind::Fraction, std::get<Fraction>(length).value};
    }
    // Zero pixels rather than `Dim{}`, which would be auto, a kind these lengths cannot have.
    return std::isfinite(d.value) ? d : Dim{Dim::Kind::Pixels, 0};
}

float finite_or_zero(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// The edge type picks the `dim` overload: margins and insets can stay auto, padding cannot.
template <class L>
AxisEdges<Dim> edges(const Edges<L>& e, float rem_size) {
    return {{{dim(e.left, rem_size), dim(e.right, rem_size)},
             {dim(e.top, rem_size), dim(e.bottom, rem_size)}}};
}

}  // namespace

NodeStyle resolve_style(const Style& style, float rem_size) {
    NodeStyle out;
    out.size = {dim(style.width, rem_size), dim(style.height, rem_size)};
    out.min_size = {dim(style.min_width, rem_size), dim(style.min_height, rem_size)};
    out.max_size = {dim(style.max_width, rem_size), dim(style.max_height, rem_size)};
    out.gap = {dim(style.column_gap, rem_size), dim(style.row_gap, rem_size)};
    out.margin = edges(style.margin, rem_size);
    out.padding = edges(style.padding, rem_size);
    out.inset = edges(style.inset, rem_size);
    const auto& b = style.border_widths;
    // Border widths are never fractions, so they can be final pixels already.
    out.border = {{{finite_or_zero(to_pixels(b.left, rem_size)),
                    finite_or_zero(to_pixels(b.right, rem_size))},
                   {finite_or_zero(to_pixels(b.top, rem_size)),
                    finite_or_zero(to_pixels(b.bottom, rem_size))}}};
    out.flex_basis = dim(style.flex_basis, rem_size);
    // Negative factors mean nothing in flex layout; CSS rejects them, here they count as 0.
    out.flex_grow = std::max(0.0f, finite_or_zero(style.flex_grow));
    // An infinite or NaN factor becomes 0, not the default of 1.
    out.flex_shrink = std::max(0.0f, finite_or_zero(style.flex_shrink));
    // A ratio that is zero, negative or not finite is left absent, as if never set.
    if (style.aspect_ratio && std::isfinite(*style.aspect_ratio) && *style.aspect_ratio > 0)
        out.aspect_ratio = style.aspect_ratio;
    out.display = style.display;
    out.position = style.position;
    out.direction = style.flex_direction;
    out.wrap = style.flex_wrap;
    out.align_items = style.align_items.value_or(AlignItems::Stretch);
    // Stays optional, so an unset value remains distinct from an explicit Stretch.
    out.align_self = style.align_self;
    out.align_content = style.align_content;
    out.justify_content = style.justify_content.value_or(JustifyContent::Start);
    out.overflow = {style.overflow_x, style.overflow_y};
    return out;
}

}  // namespace ui::layout_detail
