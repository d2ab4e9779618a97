// What the take stack is built from and what it answers: the blocks a panel keeps, a panel's
// text, the takes its headers offer, a take's place among its choice point's. TakeStack::build
// (view_records.h) lives beside these. Pure functions; main thread with the session.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/canvas/document/view_records.h"
#include "penloft/core/model/document.h"
#include "penloft/core/model/ulid.h"

namespace penloft::canvas::document {

// The blocks of `text` that meet the byte range [start, end), clipped to it; the block the range
// starts in when none meets it (an empty take). The first loses its space above, and its list
// label when it began before the range.
std::vector<shared::TextBlock> blocks_within(const shared::DocumentText& text, uint64_t start,
                                             uint64_t end);

// The panel's text over the choice point's range.
std::string_view panel_text(const StackPanel& panel);

// The takes whose panels may be put in use from their headers: those not in use whose panel
// holds the keyboard (`caret_take`) or lies under the pointer (`hovered`), in panel order.
std::vector<core::Ulid> selectable_takes(const TakeStack& stack,
                                         const std::optional<core::Ulid>& hovered,
                                         const std::optional<core::Ulid>& caret_take);

// The take's 1-based place among the choice point's takes, and their count; none when `alt` is
// no choice point of the document or `take` none of its takes.
std::optional<std::pair<size_t, size_t>> take_position(const core::Document& document,
                                                       const core::Ulid& alt,
                                                       const core::Ulid& take);

}  // namespace penloft::canvas::document
