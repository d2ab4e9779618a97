/*
 * Converts step kinds to and from their names through one table indexed by the enum's value.
 */
#include "penloft/core/history/step_kind.h"

#include <array>

namespace penloft::core {

namespace {

// The order must follow the enum's values. Position 25 is no kind but has to stay filled, or
// Undone and those after it would shift.
constexpr std::array<std::string_view, 31> names = {
    "paragraph", "line-break", "join", "heading", "dash", "paste", "fork", "collapse",
    "switch", "take-added", "take-deleted", "take-labelled", "alt-named", "escape", "moved",
    "comment", "reply", "resolve", "reopen", "mark", "item", "edit", "typing", "backspacing",
    "deleting", "", "undone", "redone", "merged", "load", "unnamed",
};

}  // namespace

std::string_view step_kind_name(StepKind kind) { return names[static_cast<size_t>(kind)]; }

std::optional<StepKind> parse_step_kind(std::string_view text) {
    // The shortest names, such as "join", have 4 bytes and the longest, "take-labelled", has 13.
    if (text.size() < 4 || text.size() > 13) return std::nullopt;
    for (size_t value = 0; value < names.size(); ++value) {
        if (value != 25 && names[value] == text) return static_cast<StepKind>(value);
    }
    return std::nullopt;
}

bool is_keystroke(StepKind kind) {
    return kind == StepKind::Typing || kind == StepKind::Backspacing || kind == StepKind::Deleting;
}

}  // namespace penloft::core
