// The take stack: every take of one choice point side by side, each panel the document as it
// reads with that take in use, cut down to the choice point's blocks. Built from the session's
// document; plain values shared by the view and its render. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "penloft/core/model/document.h"
#include "penloft/core/model/projection.h"
#include "penloft/core/model/ulid.h"
#include "penloft/shared/text/document_text.h"

namespace penloft::core {
class Session;
}

namespace penloft::canvas::document {

struct TakePanel {
    // The session's configuration with the stacked choice point set to `take`.
    core::AltConfiguration configuration;
    core::Ulid take;
    // The choice point's range in this panel's text, in characters; start <= end.
    uint64_t start = 0;
    uint64_t end = 0;
    std::optional<std::string> label;
    // The whole text under `configuration`, its blocks cut to the choice point's.
    std::shared_ptr<const shared::DocumentText> text;
    std::shared_ptr<const core::Projection> projection;
    bool in_use = false;
};

struct TakeStackState {
    core::Ulid alternative;
    // In the choice point's order of takes.
    std::vector<TakePanel> panels;

    // The stack of the choice point `alt` as the session's document stands; none when no choice
    // point has that id.
    static std::optional<TakeStackState> build(const core::Session& session, const core::Ulid& alt);

    const TakePanel* panel_of(const core::Ulid& take) const;
};

// The blocks of `text` that meet the byte range [start, end), clipped to it; the block the range
// starts in when none meets it (an empty take). The first loses its space above, and its list
// label when it began before the range.
std::vector<shared::TextBlock> blocks_within(const shared::DocumentText& text, uint64_t start,
                                             uint64_t end);

// The panel's text over the choice point's range.
std::string_view panel_text(const TakePanel& panel);

// The takes whose panels may be put in use from their headers: those not in use whose panel
// holds the keyboard (`caret_take`) or lies under the pointer (`hovered`), in panel order.
std::vector<core::Ulid> selectable_takes(const TakeStackState& stack,
                                         const std::optional<core::Ulid>& hovered,
                                         const std::optional<core::Ulid>& caret_take);

// The take's 1-based place among the choice point's takes, and their count; none when `alt` is
// no choice point of the document or `take` none of its takes.
std::optional<std::pair<size_t, size_t>> take_position(const core::Document& document,
                                                       const core::Ulid& alt,
                                                       const core::Ulid& take);

}  // namespace penloft::canvas::document
