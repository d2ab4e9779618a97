// Shorthand for the layout tests: styles built by chained setters, a tree of named boxes, and a
// text leaf whose measure wraps words of a fixed advance at the width it is offered.
#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ui/layout/layout_engine.h"

namespace ui::layout_test {

struct S : Style {
    S& w(Length v) { return width = v, *this; }
    S& w(float v) { return w(px(v)); }
    S& h(Length v) { return height = v, *this; }
    S& h(float v) { return h(px(v)); }
    S& wh(float width_px, float height_px) { return w(width_px).h(height_px); }
    S& min_w(float v) { return min_width = px(v), *this; }
    S& max_w(float v) { return max_width = px(v), *this; }
    S& min_h(float v) { return min_height = px(v), *this; }
    S& max_h(float v) { return max_height = px(v), *this; }
    S& column() { return flex_direction = FlexDirection::Column, *this; }
    S& direction(FlexDirection d) { return flex_direction = d, *this; }
    S& wrap() { return flex_wrap = FlexWrap::Wrap, *this; }
    S& grow(float g) { return flex_grow = g, *this; }
    S& shrink(float s) { return flex_shrink = s, *this; }
    S& basis(Length b) { return flex_basis = b, *this; }
    S& basis(float b) { return basis(px(b)); }
    S& gaps(float column, float row) { return column_gap = px(column), row_gap = px(row), *this; }
    S& pad(float all) { return padding = Edges<DefiniteLength>::all(px(all)), *this; }
    S& border(float all) { return border_widths = Edges<AbsoluteLength>::all(px(all)), *this; }
    S& items(AlignItems a) { return align_items = a, *this; }
    S& self(AlignItems a) { return align_self = a, *this; }
    S& justify(JustifyContent j) { return justify_content = j, *this; }
    S& content(JustifyContent j) { return align_content = j, *this; }
    S& absolute() { return position = Position::Absolute, *this; }
    S& none() { return display = Display::None, *this; }
    S& scroll_y() { return overflow_y = Overflow::Scroll, *this; }
    S& ratio(float r) { return aspect_ratio = r, *this; }
};

inline constexpr float kAdvance = 10;  // per letter and per space
inline constexpr float kLineHeight = 20;

// Words of `kAdvance` per letter, wrapped greedily at the offered width: at the least
// content width each word stands on its own line, at the most they share one.
struct WrappedWords {
    std::vector<int> letters;
    int* calls = nullptr;

    Size operator()(KnownDimensions known, AvailableSpace width, AvailableSpace height) const {
        if (calls) ++*calls;
        float wrap_at = std::numeric_limits<float>::infinity();
        if (known.width) {
            wrap_at = *known.width;
        } else if (width.kind == AvailableSpace::Kind::Definite) {
            wrap_at = width.pixels;
        } else if (width.kind == AvailableSpace::Kind::MinContent) {
            wrap_at = 0;
        }
        float widest = 0;
        float line = -1;  // no word on the line yet
        int lines = 0;
        for (int count : letters) {
            const float word = kAdvance * static_cast<float>(count);
            if (line >= 0 && line + kAdvance + word <= wrap_at) {
                line += kAdvance + word;
            } else {
                line = word;
                ++lines;
            }
            widest = std::max(widest, line);
        }
        (void)height;
        return {known.width.value_or(widest),
                known.height.value_or(kLineHeight * static_cast<float>(lines))};
    }
};

// Boxes named as a test case draws them; the last one made is the root.
class Tree {
public:
    LayoutId box(const std::string& name, const Style& style,
                 const std::vector<LayoutId>& children = {}) {
        return remember(name, engine.request_layout(style, 16, children));
    }
    LayoutId text(const std::string& name, const Style& style, std::vector<int> letters,
                  int* calls = nullptr) {
        return remember(name,
                        engine.request_measured_layout(style, 16, WrappedWords{letters, calls}));
    }
    void compute(AvailableSpace width, AvailableSpace height) {
        engine.compute_layout(root_, width, height);
    }
    void compute(float width, float height) {
        compute(AvailableSpace::definite(width), AvailableSpace::definite(height));
    }
    Bounds operator[](const std::string& name) const { return engine.layout_bounds(ids.at(name)); }

    LayoutEngine engine;
    std::map<std::string, LayoutId> ids;

private:
    LayoutId remember(const std::string& name, LayoutId id) {
        ids[name] = id;
        root_ = id;
        return id;
    }
    LayoutId root_;
};

inline Bounds rect(float x, float y, float w, float h) {
    return {{x, y}, {w, h}};
}

// Boxes agree to within rounding of the float arithmetic.
inline bool near(const Bounds& a, const Bounds& b) {
    constexpr float kTolerance = 0.01f;
    return std::abs(a.origin.x - b.origin.x) < kTolerance &&
           std::abs(a.origin.y - b.origin.y) < kTolerance &&
           std::abs(a.size.width - b.size.width) < kTolerance &&
           std::abs(a.size.height - b.size.height) < kTolerance;
}

// One row of a table: a tree, the space it is laid out in and boxes worked out by hand.
struct Case {
    std::string name;
    std::function<void(Tree&)> build;
    AvailableSpace width;
    AvailableSpace height;
    std::vector<std::pair<std::string, Bounds>> boxes;
};

inline AvailableSpace def(float pixels) {
    return AvailableSpace::definite(pixels);
}

inline void check(const Case& c) {
    SCOPED_TRACE(c.name);
    Tree tree;
    c.build(tree);
    tree.compute(c.width, c.height);
    for (const auto& [name, expected] : c.boxes)
        EXPECT_PRED2(near, tree[name], expected) << "box " << name;
}

}  // namespace ui::layout_test

namespace ui {
inline void PrintTo(const Bounds& b, std::ostream* os) {
    *os << "(" << b.origin.x << ", " << b.origin.y << ", " << b.size.width << " x " << b.size.height
        << ")";
}
}  // namespace ui
