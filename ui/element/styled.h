// The fluent style setters that every boxed element shares: `div().w(px(40)).p(px(4)).bg(c)`.
// Each setter changes one field of the element's Style and hands the element on, so that a
// chain builds the element in place. `Derived` gives `Style& style()`.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ui/layout/style.h"

namespace ui {

// `Derived` must itself inherit from `Styled<Derived>`, because the casts below rely on it. The
// setters work on rvalues and return a reference to the same element, so a chain neither copies
// nor moves it, and setters of `Derived` itself can follow in the chain. A named element needs
// std::move to start one. A chain begun on a temporary must be used or moved into a value before
// the full expression ends, or the reference dangles.
template <class Derived>
class Styled {
public:
    // Runs `edit(Style&)` on the style, for what the setters below do not cover.
    template <class F>
    Derived&& with_style(F&& edit) && {
        // Runs at its place in the chain: it sees what earlier setters wrote, and later ones can
        // overwrite what it writes.
        edit(style());
        return self();
    }

    Derived&& w(Length width) && { return set(&Style::width, width); }
    Derived&& h(Length height) && { return set(&Style::height, height); }
    // Gives width and height the same length; a later `w` or `h` replaces just one of them.
    Derived&& size(Length length) && {
        style().width = length;
        return set(&Style::height, length);
    }
    // Inside a member function `*this` is an lvalue, so it must be cast back before another setter
    // of the chain can be called on it.
    Derived&& size_full() && { return std::move(*this).size(Fraction{1}); }
    Derived&& min_w(Length width) && { return set(&Style::min_width, width); }
    Derived&& min_h(Length height) && { return set(&Style::min_height, height); }
    Derived&& max_w(Length width) && { return set(&Style::max_width, width); }
    Derived&& max_h(Length height) && { return set(&Style::max_height, height); }

    // A measured list with this or `invisible` set still requests its layout, but its prepaint
    // returns before building rows.
    Derived&& hidden() && { return set(&Style::display, Display::None); }
    Derived&& invisible() && { return set(&Style::visibility, Visibility::Hidden); }
    // `flex_row` and `flex_col` write the same field, so the later one in a chain wins.
    Derived&& flex_row() && { return set(&Style::flex_direction, FlexDirection::Row); }
    Derived&& flex_col() && { return set(&Style::flex_direction, FlexDirection::Column); }
    Derived&& flex_wrap() && { return set(&Style::flex_wrap, FlexWrap::Wrap); }
    Derived&& flex_grow(float grow = 1) && { return set(&Style::flex_grow, grow); }
    Derived&& flex_shrink(float shrink) && { return set(&Style::flex_shrink, shrink); }
    Derived&& flex_basis(Length basis) && { return set(&Style::flex_basis, basis); }
    // Aligns the children, whereas `self_align` writes the field for this element within its
    // parent.
    Derived&& items(AlignItems align) && {
        return set(&Style::align_items, std::optional<AlignItems>(align));
    }
    Derived&& items_center() && { return std::move(*this).items(AlignItems::Center); }
    Derived&& self_align(AlignItems align) && {
        return set(&Style::align_self, std::optional<AlignItems>(align));
    }
    Derived&& justify(JustifyContent justify) && {
        return set(&Style::justify_content, std::optional<JustifyContent>(justify));
    }
    Derived&& justify_center() && { return std::move(*this).justify(JustifyContent::Center); }
    // One value for the gaps between rows and between columns; to make them differ, set the two
    // fields through `with_style`.
    Derived&& gap(DefiniteLength gap) && {
        style().row_gap = gap;
        return set(&Style::column_gap, gap);
    }

    // Replaces all four edges at once, so `p` after `padding` discards the single edges given
    // there.
    Derived&& p(DefiniteLength padding) && {
        return set(&Style::padding, Edges<DefiniteLength>::all(padding));
    }
    Derived&& padding(Edges<DefiniteLength> padding) && { return set(&Style::padding, padding); }
    Derived&& m(Length margin) && { return set(&Style::margin, Edges<Length>::all(margin)); }
    Derived&& margin(Edges<Length> margin) && { return set(&Style::margin, margin); }
    // Placed by its insets from the containing box, out of the flow.
    Derived&& absolute(Length top, Length left) && {
        // Only these two insets are written; a right or bottom one set earlier stays in place.
        style().inset.top = top;
        style().inset.left = left;
        return set(&Style::position, Position::Absolute);
    }
    // Covers both axes, unlike the two scroll setters below, which each change one axis and leave
    // the other as it was. Calling `overflow_y_scroll` after this one gives a box that scrolls
    // down and clips sideways.
    Derived&& overflow_hidden() && {
        style().overflow_x = Overflow::Hidden;
        return set(&Style::overflow_y, Overflow::Hidden);
    }
    Derived&& overflow_y_scroll() && { return set(&Style::overflow_y, Overflow::Scroll); }
    Derived&& overflow_x_scroll() && { return set(&Style::overflow_x, Overflow::Scroll); }

    Derived&& bg(Hsla color) && { return set(&Style::background, std::optional<Hsla>(color)); }
    // Sets the widths alone; colour and dashes are fields of their own, with setters that can come
    // in either order.
    Derived&& border(AbsoluteLength width) && {
        return set(&Style::border_widths, Edges<AbsoluteLength>::all(width));
    }
    Derived&& border_color(Hsla color) && {
        return set(&Style::border_color, std::optional<Hsla>(color));
    }
    Derived&& border_dashed() && { return set(&Style::border_style, BorderStyle::Dashed); }
    Derived&& rounded(AbsoluteLength radius) && {
        return set(&Style::corner_radii, Corners<AbsoluteLength>::all(radius));
    }
    // Replaces the whole list instead of adding to it, so several shadows must come in one call.
    // The vector is moved into the style.
    Derived&& shadow(std::vector<BoxShadow> shadows) && {
        return set(&Style::box_shadow, std::move(shadows));
    }
    Derived&& opacity(float opacity) && {
        return set(&Style::opacity, std::optional<float>(opacity));
    }
    Derived&& cursor(CursorStyle cursor) && {
        return set(&Style::mouse_cursor, std::optional<CursorStyle>(cursor));
    }

    // This setter and those after it write to the style's `text` refinement, not to the box. A
    // measured list passes that refinement to `Window::with_text_style` around building and
    // prepainting its rows, so that they are measured under the same text style they are placed
    // with.
    Derived&& text_color(Hsla color) && { return text(&TextStyleRefinement::color, color); }
    Derived&& text_size(AbsoluteLength size) && {
        return text(&TextStyleRefinement::font_size, size);
    }
    Derived&& font_family(std::string family) && {
        return text(&TextStyleRefinement::font_family, std::move(family));
    }
    Derived&& font_weight(float weight) && {
        return text(&TextStyleRefinement::font_weight, weight);
    }
    Derived&& italic() && { return text(&TextStyleRefinement::font_style, FontStyle::Italic); }
    Derived&& line_height(DefiniteLength height) && {
        return text(&TextStyleRefinement::line_height, height);
    }
    Derived&& underline(UnderlineStyle underline) && {
        return text(&TextStyleRefinement::underline, underline);
    }
    Derived&& whitespace_nowrap() && {
        return text(&TextStyleRefinement::white_space, WhiteSpace::NoWrap);
    }
    Derived&& text_align(TextAlign align) && {
        return text(&TextStyleRefinement::text_align, align);
    }

private:
    // The cast reaches the `style()` that `Derived` declares, which hides this one; a `Derived`
    // without its own would come back here without end.
    Style& style() { return static_cast<Derived&>(*this).style(); }
    Derived&& self() { return static_cast<Derived&&>(*this); }
    // Field and value types are deduced apart, so a value need only be assignable to the field.
    // Forwarding lets `shadow` move its vector in, while a named argument such as `width` is
    // copied.
    template <class Field, class Value>
    Derived&& set(Field Style::*field, Value&& value) {
        style().*field = std::forward<Value>(value);
        return self();
    }
    // Accepts only optional fields of the refinement. Assigning gives that one field a value and
    // leaves the others as they were, so text settings never touched in the chain stay unset if
    // they began so.
    template <class Field, class Value>
    Derived&& text(std::optional<Field> TextStyleRefinement::*field, Value&& value) {
        style().text.*field = std::forward<Value>(value);
        return self();
    }
};

}  // namespace ui
