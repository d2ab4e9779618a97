// The document view's 71 commands as framework actions named "penloft::…": what keys, menus and
// code send to a focused view. Plain values for any thread; each type is registered with the
// framework's action registry before `main` (key_map.cpp).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "penloft/canvas/column.h"
#include "ui/input/action.h"
#include "ui/input/action_registry.h"

namespace penloft::canvas::actions {

// An action without fields, built from any JSON value.
#define PENLOFT_PLAIN_ACTION(Name)                                   \
    struct Name : ui::ActionOf<Name> {                               \
        static constexpr std::string_view kName = "penloft::" #Name; \
        bool operator==(const Name&) const = default;                \
    }

// Caret movement.
PENLOFT_PLAIN_ACTION(MoveLeft);
PENLOFT_PLAIN_ACTION(MoveRight);
PENLOFT_PLAIN_ACTION(MoveUp);
PENLOFT_PLAIN_ACTION(MoveDown);
PENLOFT_PLAIN_ACTION(MoveWordLeft);
PENLOFT_PLAIN_ACTION(MoveWordRight);
PENLOFT_PLAIN_ACTION(MoveToLineStart);
PENLOFT_PLAIN_ACTION(MoveToLineEnd);
PENLOFT_PLAIN_ACTION(MoveToParagraphStart);
PENLOFT_PLAIN_ACTION(MoveToParagraphEnd);
PENLOFT_PLAIN_ACTION(MoveToDocumentStart);
PENLOFT_PLAIN_ACTION(MoveToDocumentEnd);
PENLOFT_PLAIN_ACTION(PageUp);
PENLOFT_PLAIN_ACTION(PageDown);

// Selection.
PENLOFT_PLAIN_ACTION(SelectLeft);
PENLOFT_PLAIN_ACTION(SelectRight);
PENLOFT_PLAIN_ACTION(SelectUp);
PENLOFT_PLAIN_ACTION(SelectDown);
PENLOFT_PLAIN_ACTION(SelectWordLeft);
PENLOFT_PLAIN_ACTION(SelectWordRight);
PENLOFT_PLAIN_ACTION(SelectToLineStart);
PENLOFT_PLAIN_ACTION(SelectToLineEnd);
PENLOFT_PLAIN_ACTION(SelectToParagraphStart);
PENLOFT_PLAIN_ACTION(SelectToParagraphEnd);
PENLOFT_PLAIN_ACTION(SelectToDocumentStart);
PENLOFT_PLAIN_ACTION(SelectToDocumentEnd);
PENLOFT_PLAIN_ACTION(SelectPageUp);
PENLOFT_PLAIN_ACTION(SelectPageDown);
PENLOFT_PLAIN_ACTION(SelectAll);

// Deleting and breaking.
PENLOFT_PLAIN_ACTION(Backspace);
PENLOFT_PLAIN_ACTION(Delete);
PENLOFT_PLAIN_ACTION(BackspaceWord);
PENLOFT_PLAIN_ACTION(DeleteWord);
PENLOFT_PLAIN_ACTION(DeleteToLineStart);
PENLOFT_PLAIN_ACTION(DeleteToLineEnd);
PENLOFT_PLAIN_ACTION(ParagraphBreak);
PENLOFT_PLAIN_ACTION(LineBreak);

// Headings and lists (SetHeading below).
PENLOFT_PLAIN_ACTION(RaiseHeading);
PENLOFT_PLAIN_ACTION(LowerHeading);
PENLOFT_PLAIN_ACTION(BulletedList);
PENLOFT_PLAIN_ACTION(NumberedList);
// Outside a list these two go on to the listeners further out: Tab is not the view's there.
PENLOFT_PLAIN_ACTION(IndentItem);
PENLOFT_PLAIN_ACTION(OutdentItem);

// Marks.
PENLOFT_PLAIN_ACTION(ToggleEmphasis);
PENLOFT_PLAIN_ACTION(ToggleStrong);
PENLOFT_PLAIN_ACTION(ToggleUnderline);
PENLOFT_PLAIN_ACTION(ToggleDeleted);

// Forks, takes and alternatives.
PENLOFT_PLAIN_ACTION(Fork);
PENLOFT_PLAIN_ACTION(Collapse);
PENLOFT_PLAIN_ACTION(CycleNext);
PENLOFT_PLAIN_ACTION(CyclePrevious);
PENLOFT_PLAIN_ACTION(NextFork);
PENLOFT_PLAIN_ACTION(PreviousFork);
PENLOFT_PLAIN_ACTION(SelectTake);
PENLOFT_PLAIN_ACTION(DeleteAlternative);
PENLOFT_PLAIN_ACTION(OpenAlternatives);
PENLOFT_PLAIN_ACTION(StackTakes);
PENLOFT_PLAIN_ACTION(Compare);

// Comments. The view does not listen for AddComment: it goes on to the document window.
PENLOFT_PLAIN_ACTION(AddComment);
PENLOFT_PLAIN_ACTION(NextComment);
PENLOFT_PLAIN_ACTION(PreviousComment);

// Spelling (ReplaceWord below).
PENLOFT_PLAIN_ACTION(LearnSpelling);
PENLOFT_PLAIN_ACTION(IgnoreSpelling);

// Clipboard.
PENLOFT_PLAIN_ACTION(Cut);
PENLOFT_PLAIN_ACTION(Copy);
PENLOFT_PLAIN_ACTION(Paste);

// History.
PENLOFT_PLAIN_ACTION(Undo);
PENLOFT_PLAIN_ACTION(Redo);

// Dismissing.
PENLOFT_PLAIN_ACTION(Escape);

#undef PENLOFT_PLAIN_ACTION

// Made only in code (the default key map); JSON cannot name a level.
struct SetHeading : ui::ActionOf<SetHeading> {
    static constexpr std::string_view kName = "penloft::SetHeading";
    static constexpr std::string_view kDocumentation =
        "Make the paragraph at the caret a heading at `level`, or turn the heading\n"
        "it is back into a paragraph when `level` is zero.";

    // 0: back to a paragraph; 1 to 6: that level; more counts as 6.
    uint8_t level = 0;

    SetHeading() = default;
    explicit SetHeading(uint8_t level_) : level(level_) {}
    bool operator==(const SetHeading&) const = default;

    static std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> build(
        const nlohmann::json& value);
};

// A spelling guess from the context menu. It names the word it replaces and where that word
// was, because the caret may have moved, or the text changed, by the time the guess is picked:
// the view replaces the range only while it still holds `word`.
struct ReplaceWord : ui::ActionOf<ReplaceWord> {
    static constexpr std::string_view kName = "penloft::ReplaceWord";
    static constexpr std::string_view kDocumentation =
        "Replace a char range of the column the keyboard is in with `with`.\n\n"
        "The context menu's guesses carry it: a guess names the word it is a guess\n"
        "for, because the menu is built where the caret was right-clicked and the\n"
        "caret may have moved by the time the item is picked.";

    struct Range {
        uint64_t start = 0;
        uint64_t end = 0;  // exclusive
        bool operator==(const Range&) const = default;
    };

    std::string with;
    // Char offsets of the misspelled word in its column's text.
    Range range;
    std::string word;
    Column column;

    bool operator==(const ReplaceWord&) const = default;

    static std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> build(
        const nlohmann::json& value);
};

}  // namespace penloft::canvas::actions
