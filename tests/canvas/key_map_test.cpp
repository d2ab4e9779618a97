/*
 * Tests the default key bindings in two ways: as a list, row by row, and through a keymap, by
 * typing keys in a context and naming the action that comes out. Order matters in the list,
 * because a keystroke given twice stays with its first row. The bindings are built from a chord
 * table, a function that turns a written chord into keystrokes; the tests pass the platform's own
 * or wrap it to force clashes. The expected values hold where the secondary modifier is ctrl.
 */
#include "penloft/canvas/actions/key_map.h"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>

#include <gtest/gtest.h>

#include "penloft/canvas/actions/actions.h"
#include "penloft/canvas/actions/chord_table.h"
#include "ui/input/keymap.h"

namespace penloft::canvas::actions {
namespace PENLOFT_FILE_LOCAL {

// "Name" or "SetHeading <level>", as the expected table writes an action.
std::string spelled(const ui::Action& action) {
    // The prefix is cut off by its length and not compared, so a name must be at least that long,
    // or substr throws. The levels of SetHeading share one action name, so the level is added to
    // tell them apart.
    std::string name(action.name().substr(std::string_view("penloft::").size()));
    if (const auto* heading = action.as<SetHeading>()) name += " " + std::to_string(heading->level);
    return name;
}

// The path runs from the outer context to the inner one. The inner one decides here: with Outline
// in its place under the same Workspace, the keys tested below send nothing.
const std::vector<ui::KeyContext> kInView = {ui::KeyContext("Workspace"),
                                             ui::KeyContext("Penloft")};

// The action that typing `keys` sends in a document view, or "none".
std::string sent(const ui::Keymap& keymap, std::string_view keys,
                 std::span<const ui::KeyContext> path = kInView) {
    // `keys` must parse, as the result is dereferenced here. When several bindings match
    // completely, the first is the one reported.
    const auto match = keymap.match(*ui::parse_keystrokes(keys), path);
    return match.complete.empty() ? "none" : spelled(match.complete.front()->action());
}

TEST(DefaultKeyMap, GivesEachRowItsChordsHereInOrder) {
    // Rows are compared by position, so a binding added to the defaults needs its row at the same
    // place here. Redo has two rows, one for each chord, and SetHeading has seven, one for each
    // level from 0 to 6.
    const struct {
        std::string_view keys;
        std::string_view action;
    } expected[] = {
        {"left", "MoveLeft"},
        {"right", "MoveRight"},
        {"ctrl-left", "MoveWordLeft"},
        {"ctrl-right", "MoveWordRight"},
        {"up", "MoveUp"},
        {"down", "MoveDown"},
        {"home", "MoveToLineStart"},
        {"end", "MoveToLineEnd"},
        {"ctrl-home", "MoveToDocumentStart"},
        {"ctrl-end", "MoveToDocumentEnd"},
        {"ctrl-up", "MoveToParagraphStart"},
        {"ctrl-down", "MoveToParagraphEnd"},
        {"pageup", "PageUp"},
        {"pagedown", "PageDown"},
        {"backspace", "Backspace"},
        {"delete", "Delete"},
        {"ctrl-shift-backspace", "DeleteToLineStart"},
        {"ctrl-shift-delete", "DeleteToLineEnd"},
        {"ctrl-backspace", "BackspaceWord"},
        {"ctrl-delete", "DeleteWord"},
        {"secondary-z", "Undo"},
        {"ctrl-shift-z", "Redo"},
        {"ctrl-y", "Redo"},
        {"enter", "ParagraphBreak"},
        {"shift-enter", "LineBreak"},
        {"shift-left", "SelectLeft"},
        {"shift-right", "SelectRight"},
        {"ctrl-shift-left", "SelectWordLeft"},
        {"ctrl-shift-right", "SelectWordRight"},
        {"shift-up", "SelectUp"},
        {"shift-down", "SelectDown"},
        {"shift-home", "SelectToLineStart"},
        {"shift-end", "SelectToLineEnd"},
        {"ctrl-shift-home", "SelectToDocumentStart"},
        {"ctrl-shift-end", "SelectToDocumentEnd"},
        {"ctrl-shift-up", "SelectToParagraphStart"},
        {"ctrl-shift-down", "SelectToParagraphEnd"},
        {"shift-pageup", "SelectPageUp"},
        {"shift-pagedown", "SelectPageDown"},
        {"secondary-a", "SelectAll"},
        {"secondary-c", "Copy"},
        {"secondary-x", "Cut"},
        {"secondary-v", "Paste"},
        {"secondary-shift-e", "Fork"},
        {"secondary-shift-k", "AddComment"},
        {"ctrl-alt-k", "NextComment"},
        {"ctrl-alt-shift-k", "PreviousComment"},
        {"ctrl-alt-right", "CycleNext"},
        {"ctrl-alt-left", "CyclePrevious"},
        {"ctrl-alt-down", "NextFork"},
        {"ctrl-alt-up", "PreviousFork"},
        {"ctrl-alt-shift-e", "Collapse"},
        {"ctrl-alt-backspace", "DeleteAlternative"},
        {"ctrl-space", "OpenAlternatives"},
        {"escape", "Escape"},
        {"secondary-\\", "StackTakes"},
        {"secondary-|", "Compare"},
        {"secondary-enter", "SelectTake"},
        {"ctrl-alt-0", "SetHeading 0"},
        {"ctrl-alt-1", "SetHeading 1"},
        {"ctrl-alt-2", "SetHeading 2"},
        {"ctrl-alt-3", "SetHeading 3"},
        {"ctrl-alt-4", "SetHeading 4"},
        {"ctrl-alt-5", "SetHeading 5"},
        {"ctrl-alt-6", "SetHeading 6"},
        {"ctrl-alt-[", "RaiseHeading"},
        {"ctrl-alt-]", "LowerHeading"},
        {"secondary-b", "ToggleStrong"},
        {"secondary-i", "ToggleEmphasis"},
        {"secondary-u", "ToggleUnderline"},
        {"secondary-shift-x", "ToggleDeleted"},
        {"secondary-&", "NumberedList"},
        {"secondary-*", "BulletedList"},
        {"tab", "IndentItem"},
        {"shift-tab", "OutdentItem"},
    };
    const std::vector<ui::KeyBinding> bindings = default_key_bindings(platform_keystrokes);
    // The loop reads the expected table at the index of a binding, so the sizes must agree first.
    // ASSERT leaves the test here, where EXPECT would go on and could read past the end of the
    // table.
    ASSERT_EQ(bindings.size(), std::size(expected));
    std::set<std::string> actions;
    for (size_t i = 0; i < bindings.size(); ++i) {
        ASSERT_EQ(bindings[i].keystrokes().size(), 1u);
        // The expected text is parsed before it is compared, so a chord written with "secondary"
        // stands for the keys it means on this platform.
        EXPECT_EQ(bindings[i].keystrokes(), *ui::parse_keystrokes(expected[i].keys)) << i;
        EXPECT_EQ(spelled(bindings[i].action()), expected[i].action) << i;
        EXPECT_TRUE(bindings[i].context_depth(kInView).has_value()) << i;
        actions.insert(std::string(bindings[i].action().name()));
    }
    // The set holds names without levels. Of the 75 rows, the second Redo and six of the seven
    // SetHeading rows add no new name, which leaves 75 - 7 = 68.
    EXPECT_EQ(actions.size(), 68u);
}

TEST(DefaultKeyMap, SendsItsActionsOnlyInsideADocumentView) {
    ui::Keymap keymap;
    keymap.bind(default_key_bindings(platform_keystrokes));
    // These are keys as typed, with ctrl for the secondary modifier. A symbol that needs shift is
    // found whether or not shift is named: "ctrl-|" and "ctrl-shift-|" both send Compare. The rows
    // with "none" pin keys that must stay without a binding in a document view.
    const struct {
        std::string_view keys;
        std::string_view action;
    } cases[] = {
        {"ctrl-shift-z", "Redo"},
        {"ctrl-y", "Redo"},
        {"ctrl-z", "Undo"},
        {"ctrl-\\", "StackTakes"},
        {"ctrl-|", "Compare"},
        {"ctrl-shift-|", "Compare"},
        {"ctrl-shift-&", "NumberedList"},
        {"ctrl-shift-*", "BulletedList"},
        {"ctrl-space", "OpenAlternatives"},
        {"ctrl-shift-e", "Fork"},
        {"ctrl-shift-k", "AddComment"},
        {"ctrl-b", "ToggleStrong"},
        {"ctrl-a", "SelectAll"},
        {"ctrl-alt-3", "SetHeading 3"},
        {"ctrl-alt-0", "SetHeading 0"},
        {"alt-escape", "none"},
        {"ctrl-e", "none"},
        {"ctrl-h", "none"},
        {"ctrl-f", "none"},
        {"ctrl-n", "none"},
        {"ctrl-p", "none"},
        {"ctrl-k", "none"},
        {"ctrl-d", "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sent(keymap, c.keys), c.action) << c.keys;
    const std::vector<ui::KeyContext> elsewhere = {ui::KeyContext("Workspace"),
                                                   ui::KeyContext("Outline")};
    EXPECT_EQ(sent(keymap, "ctrl-b", elsewhere), "none");
    EXPECT_EQ(sent(keymap, "left", elsewhere), "none");
    // Key hints find each level of SetHeading under its own keys.
    const ui::KeyBinding* second = keymap.binding_for_action(SetHeading(2), kInView);
    ASSERT_NE(second, nullptr);
    // The lookup has to compare the level as well as the name. By name alone, the row for level 0
    // would fit too and its keys could be shown for level 2.
    EXPECT_EQ(second->keystrokes().front().canonical(), "ctrl-alt-2");
}

TEST(DefaultKeyMap, AKeystrokeGivenTwiceKeepsItsFirstRow) {
    // A chord table that makes "home" of every line-start and line-end chord.
    const ChordTable crowded = [](std::string_view chord) -> std::vector<std::string> {
        if (chord == "end" || chord == "cmd-left" || chord == "ctrl-e") return {"home"};
        if (chord == "secondary-z") return {"ctrl-z", "ctrl-z"};
        return platform_keystrokes(chord);
    };
    const std::vector<ui::KeyBinding> bindings = default_key_bindings(crowded);
    ui::Keymap keymap;
    keymap.bind(bindings);
    EXPECT_EQ(sent(keymap, "home"), "MoveToLineStart");
    EXPECT_EQ(sent(keymap, "ctrl-z"), "Undo");
    // The line-end row had "home" as its one keystroke and lost it to the row before, so it has no
    // binding left, and the "end" key sends nothing.
    EXPECT_EQ(sent(keymap, "end"), "none");
    const auto homes = std::ranges::count_if(bindings, [](const ui::KeyBinding& b) {
        return b.keystrokes().front().canonical() == "home";
    });
    EXPECT_EQ(homes, 1);
    // The line-end row is the one lost from the 75. The doubled "ctrl-z" takes nothing away, as
    // its row still gives one binding.
    EXPECT_EQ(bindings.size(), 74u);
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::actions
