// The action types are registered here, beside the bindings that start-up links in, so that the
// registry holds all of them before `main`.
#include "penloft/canvas/actions/key_map.h"

#include <algorithm>
#include <memory>
#include <tuple>

#include "penloft/canvas/actions/actions.h"
#include "penloft/core/fatal.h"

namespace penloft::canvas::actions {

// Refuses every value, so a heading action comes only from code that passes a level, as heading
// below does. Ignoring the value instead would give the default level 0, which turns a heading
// back into a paragraph.
std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> SetHeading::build(
    const nlohmann::json&) {
    return std::unexpected(ui::ActionRefusal{"penloft::SetHeading cannot be built from JSON"});
}

// Refuses every value too: a default action would carry the range 0 to 0 and an empty word, which
// name no misspelling to replace.
std::expected<std::unique_ptr<ui::Action>, ui::ActionRefusal> ReplaceWord::build(
    const nlohmann::json&) {
    return std::unexpected(ui::ActionRefusal{"penloft::ReplaceWord cannot be built from JSON"});
}

namespace {

// Gathers one registration object per listed action type, so that a single variable can register
// the whole list.
template <class... A>
struct Registrations {
    std::tuple<ui::ActionRegistration<A>...> each;
};

// The work is done by constructing this object during static initialization; nothing reads it
// afterwards. A new action type has to be added to this list as well as to actions.h, because a
// row in kRows only makes an action. SetHeading and ReplaceWord are listed although they refuse
// JSON.
const Registrations<
    MoveLeft, MoveRight, MoveUp, MoveDown, MoveWordLeft, MoveWordRight, MoveToLineStart,
    MoveToLineEnd, MoveToParagraphStart, MoveToParagraphEnd, MoveToDocumentStart, MoveToDocumentEnd,
    PageUp, PageDown, SelectLeft, SelectRight, SelectUp, SelectDown, SelectWordLeft,
    SelectWordRight, SelectToLineStart, SelectToLineEnd, SelectToParagraphStart,
    SelectToParagraphEnd, SelectToDocumentStart, SelectToDocumentEnd, SelectPageUp, SelectPageDown,
    SelectAll, Backspace, Delete, BackspaceWord, DeleteWord, DeleteToLineStart, DeleteToLineEnd,
    ParagraphBreak, LineBreak, SetHeading, RaiseHeading, LowerHeading, BulletedList, NumberedList,
    IndentItem, OutdentItem, ToggleEmphasis, ToggleStrong, ToggleUnderline, ToggleDeleted, Fork,
    Collapse, CycleNext, CyclePrevious, NextFork, PreviousFork, SelectTake, DeleteAlternative,
    OpenAlternatives, StackTakes, Compare, AddComment, NextComment, PreviousComment, LearnSpelling,
    IgnoreSpelling, ReplaceWord, Cut, Copy, Paste, Undo, Redo, Escape>
    registrations;

// Pairs a chord with a function that makes its action. A function pointer keeps the table
// constexpr and lets one row supply a separate action for each chord it turns into.
struct Row {
    std::string_view chord;
    std::unique_ptr<ui::Action> (*make)();
};

// Default-constructs the action, which is enough for types without fields; SetHeading goes through
// heading instead, as it needs its level.
template <class A>
std::unique_ptr<ui::Action> make() {
    return std::make_unique<A>();
}

// The level is a template argument so that heading<3> is a plain function without parameters and
// fits Row::make.
template <uint8_t level>
std::unique_ptr<ui::Action> heading() {
    return std::make_unique<SetHeading>(level);
}

// Chords in the portable notation; the chord table turns them into this platform's.
constexpr Row kRows[] = {
    {"left", make<MoveLeft>},
    {"right", make<MoveRight>},
    {"alt-left", make<MoveWordLeft>},
    {"alt-right", make<MoveWordRight>},
    {"up", make<MoveUp>},
    {"down", make<MoveDown>},
    {"home", make<MoveToLineStart>},
    {"end", make<MoveToLineEnd>},
    {"cmd-left", make<MoveToLineStart>},
    {"cmd-right", make<MoveToLineEnd>},
    {"cmd-up", make<MoveToDocumentStart>},
    {"cmd-down", make<MoveToDocumentEnd>},
    {"alt-up", make<MoveToParagraphStart>},
    {"alt-down", make<MoveToParagraphEnd>},
    {"pageup", make<PageUp>},
    {"pagedown", make<PageDown>},
    {"backspace", make<Backspace>},
    {"delete", make<Delete>},
    {"cmd-backspace", make<DeleteToLineStart>},
    {"cmd-delete", make<DeleteToLineEnd>},
    {"alt-backspace", make<BackspaceWord>},
    {"alt-delete", make<DeleteWord>},
    {"secondary-z", make<Undo>},
    {"cmd-shift-z", make<Redo>},
    {"enter", make<ParagraphBreak>},
    {"shift-enter", make<LineBreak>},
    {"shift-left", make<SelectLeft>},
    {"shift-right", make<SelectRight>},
    {"alt-shift-left", make<SelectWordLeft>},
    {"alt-shift-right", make<SelectWordRight>},
    {"shift-up", make<SelectUp>},
    {"shift-down", make<SelectDown>},
    {"shift-home", make<SelectToLineStart>},
    {"shift-end", make<SelectToLineEnd>},
    {"cmd-shift-left", make<SelectToLineStart>},
    {"cmd-shift-right", make<SelectToLineEnd>},
    {"cmd-shift-up", make<SelectToDocumentStart>},
    {"cmd-shift-down", make<SelectToDocumentEnd>},
    {"alt-shift-up", make<SelectToParagraphStart>},
    {"alt-shift-down", make<SelectToParagraphEnd>},
    {"shift-pageup", make<SelectPageUp>},
    {"shift-pagedown", make<SelectPageDown>},
    {"secondary-a", make<SelectAll>},
    {"secondary-c", make<Copy>},
    {"secondary-x", make<Cut>},
    {"secondary-v", make<Paste>},
    {"secondary-shift-e", make<Fork>},
    {"secondary-shift-k", make<AddComment>},
    {"cmd-alt-k", make<NextComment>},
    {"cmd-alt-shift-k", make<PreviousComment>},
    {"ctrl-alt-right", make<CycleNext>},
    {"ctrl-alt-left", make<CyclePrevious>},
    {"ctrl-alt-down", make<NextFork>},
    {"ctrl-alt-up", make<PreviousFork>},
    {"cmd-alt-shift-e", make<Collapse>},
    {"cmd-alt-backspace", make<DeleteAlternative>},
    {"ctrl-space", make<OpenAlternatives>},
    {"alt-escape", make<OpenAlternatives>},
    {"escape", make<Escape>},
    {"secondary-\\", make<StackTakes>},
    {"secondary-|", make<Compare>},
    {"secondary-enter", make<SelectTake>},
    {"ctrl-cmd-0", heading<0>},
    {"ctrl-cmd-1", heading<1>},
    {"ctrl-cmd-2", heading<2>},
    {"ctrl-cmd-3", heading<3>},
    {"ctrl-cmd-4", heading<4>},
    {"ctrl-cmd-5", heading<5>},
    {"ctrl-cmd-6", heading<6>},
    {"ctrl-cmd-[", make<RaiseHeading>},
    {"ctrl-cmd-]", make<LowerHeading>},
    {"secondary-b", make<ToggleStrong>},
    {"secondary-i", make<ToggleEmphasis>},
    {"secondary-u", make<ToggleUnderline>},
    {"secondary-shift-x", make<ToggleDeleted>},
    {"secondary-&", make<NumberedList>},
    {"secondary-*", make<BulletedList>},
    {"tab", make<IndentItem>},
    {"shift-tab", make<OutdentItem>},
    {"ctrl-a", make<MoveToLineStart>},
    {"ctrl-e", make<MoveToLineEnd>},
    {"ctrl-f", make<MoveRight>},
    {"ctrl-b", make<MoveLeft>},
    {"ctrl-n", make<MoveDown>},
    {"ctrl-p", make<MoveUp>},
    {"ctrl-k", make<DeleteToLineEnd>},
    {"ctrl-d", make<Delete>},
    {"ctrl-h", make<Backspace>},
};

// Looks at the keys only, not at the action: two bindings on the same keys count as equal even
// when they do different things.
bool same_keystrokes(const ui::KeyBinding& a, const ui::KeyBinding& b) {
    return a.keystrokes() == b.keystrokes();
}

}  // namespace

// Walks the rows in order and, within a row, the chords in the order the table gives them, so the
// result keeps that order. One row may give several bindings: where cmd-shift-z becomes
// ctrl-shift-z and ctrl-y, both are bound to Redo.
std::vector<ui::KeyBinding> default_key_bindings(const ChordTable& chords) {
    std::vector<ui::KeyBinding> bindings;
    for (const Row& row : kRows) {
        // A chord without a form on this platform gives an empty list, and the row adds nothing.
        // With platform_keystrokes, cmd-left vanishes this way while home still moves to the line
        // start.
        for (const std::string& chord : chords(row.chord)) {
            auto binding = ui::KeyBinding::make(chord, row.make(), kKeyContext);
            // The rows are constants, so a chord that does not parse is a mistake in the tables;
            // stopping here shows it at once instead of leaving a key silently dead.
            if (!binding) penloft::fatal("a chord of the document view's key map does not parse");
            // The first binding on a set of keys wins and later ones are dropped, so moving a row
            // can change what a key does. If a table left ctrl-a as it is where secondary means
            // Ctrl, SelectAll would keep the key, its row being above that of MoveToLineStart.
            // Parsed keystrokes are compared, not the chord texts.
            const bool taken = std::ranges::any_of(bindings, [&](const ui::KeyBinding& earlier) {
                return same_keystrokes(earlier, *binding);
            });
            if (!taken) bindings.push_back(std::move(*binding));
        }
    }
    return bindings;
}

}  // namespace penloft::canvas::actions
