// Lays out a frame's boxes with our own flexbox solver. Elements request a node per box while
// the tree is built, the window computes the root once, and elements read their bounds back.
// Main thread only; nodes live until `clear`, which the window calls at the start of each frame.
// Sizes in a style are of the border box: padding and borders are inside the width and height.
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

// A laid-out tree's boxes, the root's first and each box before its children, relative to the
// root: what lets a tree requested again just as before take its layout without computing it.
struct LaidOutBox {
    bool laid_out = false;
    uint32_t child_count = 0;
    Point position;
    Size size;
    Size content;
    friend bool operator==(const LaidOutBox&, const LaidOutBox&) = default;
};
using LaidOutTree = std::vector<LaidOutBox>;

class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();
    LayoutEngine(const LayoutEngine&) = delete;
    LayoutEngine& operator=(const LayoutEngine&) = delete;

    // Forgets every node of the last frame.
    void clear();

    // `rem_size` turns the style's rems into pixels. Each child must have been requested
    // before, in this frame, and belongs to one parent only: anything else is fatal. Lengths
    // that are no number count as auto (or zero where auto means nothing).
    LayoutId request_layout(const Style& style, float rem_size, std::span<const LayoutId> children);
    // A leaf whose content size `measure` gives; the answers are kept for the rest of the
    // computation, so it is asked each question once. A size that is no number, or negative,
    // counts as zero; an empty callback makes an empty box.
    LayoutId request_measured_layout(const Style& style, float rem_size, MeasureFn measure);

    // Lays out the tree under `root`, which sits at (0, 0). A root of auto size takes its
    // content's size; its fractions are of the given space where that is definite. May be called
    // for several roots of a frame (an overlay's, say): each keeps its boxes until `clear`.
    void compute_layout(LayoutId root, AvailableSpace width, AvailableSpace height);
    // The boxes of the tree under `root`, which was laid out as a root.
    LaidOutTree laid_out_tree(LayoutId root) const;
    // Gives the tree under `root`, requested this frame with no parent, the boxes of `tree`
    // instead of computing them. False, and nothing laid out, when the two trees differ in shape.
    bool restore_layout(LayoutId root, const LaidOutTree& tree);
    // How many times a layout was computed since the engine was made: what a frame that
    // reuses layouts saves.
    uint64_t computations() const;

    // A laid-out box relative to the root's origin, margins outside, borders and padding inside.
    // A box that is not displayed, or under no root computed since `clear`, has an empty box.
    Bounds layout_bounds(LayoutId id) const;
    // The extent of a box's children with their margins, and its own padding and borders, from
    // its origin: what a scrolling box can scroll over, so that it scrolls at most
    // `content_size - size` on each axis. Children that do not clip add their own overflow.
    Size content_size(LayoutId id) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace ui
