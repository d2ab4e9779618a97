// Positions and sizes in logical pixels, as windows, layout and painting share them.
#pragma once

#include <algorithm>

namespace ui {

struct Point {
    float x = 0;
    float y = 0;
    friend bool operator==(const Point&, const Point&) = default;
    friend Point operator+(Point a, Point b) { return {a.x + b.x, a.y + b.y}; }
    friend Point operator-(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }
};

struct Size {
    float width = 0;
    float height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Bounds {
    Point origin;
    Size size;
    friend bool operator==(const Bounds&, const Bounds&) = default;

    float left() const { return origin.x; }
    float top() const { return origin.y; }
    float right() const { return origin.x + size.width; }
    float bottom() const { return origin.y + size.height; }
    // Half-open: a point on the right or bottom edge lies outside, so neighbours never share one.
    bool contains(Point p) const {
        return p.x >= left() && p.x < right() && p.y >= top() && p.y < bottom();
    }
    bool is_empty() const { return size.width <= 0 || size.height <= 0; }
    // The common part; empty (zero size at the clamped corner) when they do not meet.
    Bounds intersect(const Bounds& other) const {
        const float l = std::max(left(), other.left());
        const float t = std::max(top(), other.top());
        const float r = std::min(right(), other.right());
        const float b = std::min(bottom(), other.bottom());
        return {{l, t}, {std::max(0.0f, r - l), std::max(0.0f, b - t)}};
    }
    Bounds offset(Point by) const { return {origin + by, size}; }
};

// Four sides of a box: padding, margins, insets and border widths.
template <class T>
struct Edges {
    T top{};
    T right{};
    T bottom{};
    T left{};
    friend bool operator==(const Edges&, const Edges&) = default;
    static Edges all(T value) { return {value, value, value, value}; }
};

// Four corners of a box, clockwise from the top left: radii.
template <class T>
struct Corners {
    T top_left{};
    T top_right{};
    T bottom_right{};
    T bottom_left{};
    friend bool operator==(const Corners&, const Corners&) = default;
    static Corners all(T value) { return {value, value, value, value}; }
};

}  // namespace ui
