// What the list elements share: the rows they built for a frame, laid out one by one once the
// list's bounds are known, and the wheel over them. Main thread only, inside Window::draw.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include "ui/element/element.h"
#include "ui/element/list_scroll_handle.h"

namespace ui {

// Answers the rows [first, end) of a list, one element each.
using RenderRows = std::function<std::vector<AnyElement>(size_t first, size_t end, Window&, App&)>;

namespace detail {

// A list's frame: the rows it drew, its hitbox, and its scroll position.
struct ListFrame {
    std::vector<AnyElement> rows;
    std::optional<Hitbox> hitbox;
    ScrollHandle scroll;
};

// `tracked`, or else the handle kept under the element's id.
ListScrollHandle list_scroll_handle(const std::optional<ListScrollHandle>& tracked, Window& window);
// The part of `bounds` inside the list's padding, given where its rows' box lies unscrolled and
// how tall its content is: where a revealed row shows.
Bounds inside_padding(Bounds bounds, Bounds rows, float content_height);
// Prepaint phase: requests the layout of `row` in a slot `width` wide and `height` tall or as
// tall as it wants, stretched across as rows of a column are; answers the slot, a root.
LayoutId request_row_layout(AnyElement& row, float width, std::optional<float> height,
                            Window& window, App& app);
// Prepaint phase: lays `row` out alone, `width` wide and `height` tall or as tall as it wants,
// stretched across as rows of a column are; answers its height.
float lay_out_row(AnyElement& row, float width, std::optional<float> height, Window& window,
                  App& app);
// Prepaint phase: prepaints a laid-out row with its top left at `at`, in window coordinates.
void prepaint_row(AnyElement& row, Point at, Window& window, App& app);
// Paint phase: listens to the wheel over the list and paints its rows clipped to `bounds`, each
// by `paint_row(index, row)` when given.
void paint_list(Bounds bounds, ListFrame& frame, const TextStyleRefinement& text, Window& window,
                App& app, const std::function<void(size_t, AnyElement&)>& paint_row = {});

}  // namespace detail
}  // namespace ui
