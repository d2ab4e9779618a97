// The header rows above the take stack's panels: the take's label, and a "Select" button for a
// take not in use that holds the keyboard or the pointer. Built every frame from the panel
// geometry of the frame before, so a header follows its panel one frame late. Main thread.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "penloft/canvas/document/element/frame_geometry.h"
#include "penloft/canvas/palette.h"
#include "ui/element/element.h"

namespace penloft::canvas::document {

struct StackHeader {
    core::Ulid take;
    // From the stack's origin.
    ui::Point position;
    float height = 0;
    std::optional<std::string> label;
    bool select = false;
    bool operator==(const StackHeader&) const = default;
};

// One header per panel that has a label or a selectable take, in panel order.
std::vector<StackHeader> stack_headers(const StackGeometry& stack,
                                       std::span<const core::Ulid> selectable);

// "stack-select-" and the take's ULID: the same in every frame.
std::string select_button_id(const core::Ulid& take);

// The header rows, absolutely placed; `select` runs when a take's "Select" is clicked.
std::vector<ui::AnyElement> header_rows(
    std::span<const StackHeader> headers, const Palette& palette,
    const std::function<void(const core::Ulid& take, ui::Window&, ui::App&)>& select);

}  // namespace penloft::canvas::document
