// The scene of one frame: the primitives a window paints, in painting order (later over earlier).
// Elements add them through the SceneBuilder; the platform's window paints the finished scene.
// Coordinates are window coordinates in logical pixels.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/paint/color.h"
#include "ui/text/font_id.h"

namespace ui {

// What may be painted: nothing outside `bounds`.
struct ContentMask {
    Bounds bounds;
    friend bool operator==(const ContentMask&, const ContentMask&) = default;
};

enum class BorderStyle : uint8_t { Solid, Dashed };

struct Quad {
    Bounds bounds;
    ContentMask mask;
    Hsla background;
    Hsla border_color;
    Edges<float> border_widths;
    BorderStyle border_style = BorderStyle::Solid;
    Corners<float> corner_radii;
    friend bool operator==(const Quad&, const Quad&) = default;
};

struct Shadow {
    Bounds bounds;
    ContentMask mask;
    Corners<float> corner_radii;
    Hsla color;
    float blur_radius = 0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// A polyline from move-to and line-to points: stroked (optionally dashed, lengths in pixels
// alternating on and off) or filled.
struct PathPrimitive {
    struct Vertex {
        Point point;
        bool move_to = false;
        friend bool operator==(const Vertex&, const Vertex&) = default;
    };
    std::vector<Vertex> vertices;
    ContentMask mask;
    Hsla color;
    float stroke_width = 1;
    std::vector<float> dash;
    bool filled = false;
    friend bool operator==(const PathPrimitive&, const PathPrimitive&) = default;
};

struct Underline {
    Point origin;
    float width = 0;
    float thickness = 1;
    Hsla color;
    bool wavy = false;
    ContentMask mask;
    friend bool operator==(const Underline&, const Underline&) = default;
};

struct GlyphInstance {
    uint32_t glyph = 0;
    // The glyph's origin on its baseline.
    Point position;
    friend bool operator==(const GlyphInstance&, const GlyphInstance&) = default;
};

struct GlyphRun {
    FontId font;
    float font_size = 0;
    Hsla color;
    std::vector<GlyphInstance> glyphs;
    ContentMask mask;
    friend bool operator==(const GlyphRun&, const GlyphRun&) = default;
};

// Pixels decoded once and shared by every frame that shows them.
struct ImageData {
    int width = 0;
    int height = 0;
    // Premultiplied RGBA, row by row.
    std::vector<uint8_t> pixels;
};

struct ImagePrimitive {
    Bounds bounds;
    ContentMask mask;
    std::shared_ptr<const ImageData> image;
    Corners<float> corner_radii;
    float opacity = 1;
    friend bool operator==(const ImagePrimitive&, const ImagePrimitive&) = default;
};

// An icon drawn from SVG source in one colour (the source's shape, tinted).
struct SvgPrimitive {
    Bounds bounds;
    ContentMask mask;
    std::shared_ptr<const std::vector<uint8_t>> source;
    Hsla color;
    friend bool operator==(const SvgPrimitive&, const SvgPrimitive&) = default;
};

using Primitive =
    std::variant<Quad, Shadow, PathPrimitive, Underline, GlyphRun, ImagePrimitive, SvgPrimitive>;

struct Scene {
    std::vector<Primitive> primitives;
    void clear() { primitives.clear(); }
};

}  // namespace ui
