// StepKind: the kind of edit that made a history step, with its value (what the session
// compares when it decides whether an edit extends the last step) and its name (its form in the
// document files). Plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace penloft::core {

enum class StepKind : uint8_t {
    // Named edits: one operation, one step.
    Paragraph = 0,
    LineBreak = 1,
    Join = 2,
    Heading = 3,
    Dash = 4,
    Paste = 5,
    Fork = 6,
    Collapse = 7,
    Switch = 8,
    TakeAdded = 9,
    TakeDeleted = 10,
    TakeLabelled = 11,
    AltNamed = 12,
    Escape = 13,
    Moved = 14,
    Comment = 15,
    Reply = 16,
    Resolve = 17,
    Reopen = 18,
    Mark = 19,
    Item = 20,
    Edit = 21,
    // Keystrokes: a run of one kind folds into one step.
    Typing = 22,
    Backspacing = 23,
    Deleting = 24,
    // 25 is no kind. History kinds, never passed to the session's step recording.
    Undone = 26,
    Redone = 27,
    Merged = 28,
    Load = 29,
    Unnamed = 30,
};

// "paragraph", "line-break", ...: lower-case ASCII, 4 to 13 bytes.
std::string_view step_kind_name(StepKind kind);
// The kind whose name equals `text` byte for byte; none for any other text (readers of files
// store Unnamed then).
std::optional<StepKind> parse_step_kind(std::string_view text);
bool is_keystroke(StepKind kind);

}  // namespace penloft::core
