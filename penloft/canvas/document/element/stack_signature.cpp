/*
 * Reduces the stack to one entry per panel, in panel order, with label positions taken from the
 * stack's origin so its own place does not count.
 */
#include "penloft/canvas/document/element/stack_signature.h"

namespace penloft::canvas {

std::vector<StackSignature> stack_signature(const std::optional<StackGeometry>& stack) {
    std::vector<StackSignature> signature;
    if (!stack) return signature;
    for (const auto& panel : stack->panels) {
        signature.push_back({panel.take_id, panel.label_row.origin.x - stack->origin.x,
                             panel.label_row.origin.y - stack->origin.y, panel.label});
    }
    return signature;
}

}  // namespace penloft::canvas
