// Lays out a frame's boxes with our own flexbox solver. Elements request a node per box while
// the tree is built, the window computes the root once, and elements read their bounds back.
// Main thread only; nodes live until `clear`, which the window calls at the start of each frame.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "ui/core/geometry.h"
#include "ui/layout/style.h"

namespace ui {

struct LayoutId {
    uint32_t value = 0;
    friend bool operator==(const LayoutId&, const LayoutId&) = default;
};

// The space a box may take on one axis: a definite number of pixels, or as little or as much
// as its content wants.
struct AvailableSpace {
    enum class Kind : uint8_t { Definite, MinContent, MaxContent };
    Kind kind = Kind::MaxContent;
    float pixels = 0;  // only for Definite
    static AvailableSpace definite(float pixels) { return {Kind::Definite, pixels}; }
    static AvailableSpace min_content() { return {Kind::MinContent, 0}; }
    static AvailableSpace max_content() { return {Kind::MaxContent, 0}; }
    friend bool operator==(const AvailableSpace&, const AvailableSpace&) = default;
};

struct KnownDimensions {
    std::optional<float> width;
    std::optional<float> height;
};

// Asked for a leaf's content size, possibly several times a frame under different constraints:
// it must answer the same for the same question and must not touch the layout engine.
using MeasureFn =
    std::function<Size(KnownDimensions known, AvailableSpace width, AvailableSpace height)>;

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Forgets every node of the last frame.
    void clear();

    // `rem_size` turns the style's rems into pixels.
    LayoutId request_layout(const Style& style, float rem_size, std::span<const LayoutId> children);
    LayoutId request_measured_layout(const Style& style, float rem_size, MeasureFn measure);

    void compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height);

    // A laid-out box relative to the root's origin, margins outside, borders and padding inside.
    Bounds layout_bounds(LayoutId id) const;
    // The extent of a box's children, padding included, relative to its own origin: what a
    // scrolling box can scroll over.
    Size content_size(LayoutId id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
