// The take stack as the prepaint compares it between frames, to tell whether the view must draw
// again after the frame. Pure function.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "penloft/canvas/document/element/frame_geometry.h"

namespace penloft::canvas {

struct StackSignature {
    core::Ulid take_id;
    // The panel's label row, from the stack's origin.
    float x = 0;
    float y = 0;
    std::optional<std::string> label;
    bool operator==(const StackSignature&) const = default;
};

std::vector<StackSignature> stack_signature(const std::optional<StackGeometry>& stack);

}  // namespace penloft::canvas
