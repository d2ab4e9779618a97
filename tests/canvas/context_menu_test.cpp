/*
 * Checks the document's context menu as a pure function of ContextMenuFacts. The layout tests
 * flatten the items into one string, so that order, separators and disabled entries are compared
 * together. Others look at the action behind an entry, since a label alone does not show what
 * choosing it sends.
 */
#include "penloft/canvas/document/context_menu.h"

#include <gtest/gtest.h>

#include "penloft/canvas/actions/actions.h"

namespace penloft::canvas::document {
namespace PENLOFT_FILE_LOCAL {

// The items as "Label" for entries, "(Label)" for disabled ones and "-" for separators.
std::string shape(const std::vector<ContextMenuItem>& items) {
    // Separators are items of their own and join the list like entries, so a doubled, leading or
    // trailing one shows up in the string.
    std::string text;
    for (const ContextMenuItem& item : items) {
        if (!text.empty()) text += ", ";
        switch (item.kind) {
            case ContextMenuItem::Kind::Separator:
                text += "-";
                break;
            case ContextMenuItem::Kind::Entry:
                text += item.label;
                break;
            case ContextMenuItem::Kind::Disabled:
                text += "(" + item.label + ")";
                break;
        }
    }
    return text;
}

// `passage` defaults to true, so cases name it only where a selection cannot become a take.
ContextMenuFacts facts(bool selection, bool alternative, bool passage = true) {
    ContextMenuFacts made;
    made.selection = selection;
    made.alternative_at_caret = alternative;
    made.passage = passage;
    return made;
}

// Each group brings its own separator only when it is there: with neither selection nor
// alternative, just Paste and Select All remain. Select All appears in that shape alone.
TEST(ContextMenuItems, HaveTheFourShapesOfSelectionAndAlternative) {
    const struct {
        ContextMenuFacts facts;
        std::string_view expected;
    } cases[] = {
        {facts(false, false), "Paste, -, Select All"},
        {facts(false, true),
         "Paste, -, Add Take, Next Take, Previous Take, -, Settle Take, Delete Take"},
        {facts(true, false), "Cut, Copy, Paste, -, Add Take, -, Add Comment"},
        {facts(true, true),
         "Cut, Copy, Paste, -, Add Take, Next Take, Previous Take, -, Settle Take, Delete Take, -, "
         "Add Comment"},
        // A selection without a passage cannot become a take.
        {facts(true, false, false), "Cut, Copy, Paste, -, (Add Take), -, Add Comment"},
        {facts(true, true, false),
         "Cut, Copy, Paste, -, (Add Take), Next Take, Previous Take, -, Settle Take, Delete Take, "
         "-, Add Comment"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(shape(context_menu_items(c.facts)), c.expected);
}

TEST(ContextMenuItems, EntriesCarryTheActionsTheirKeysSend) {
    // Selection and alternative together give the longest of these menus, with every action but
    // Select All, which is checked at the end.
    const auto items = context_menu_items(facts(true, true));
    const struct {
        size_t index;
        // A reference, so each action keeps its own derived type for equals. The temporaries live
        // as long as the array because braces initialize it directly.
        const ui::Action& action;
    } expected[] = {{0, actions::Cut{}},        {1, actions::Copy{}},
                    {2, actions::Paste{}},      {4, actions::Fork{}},
                    {5, actions::CycleNext{}},  {6, actions::CyclePrevious{}},
                    {8, actions::Collapse{}},   {9, actions::DeleteAlternative{}},
                    {11, actions::AddComment{}}};
    // The indices count separators, which stand at 3, 7 and 10. Labels and action names differ:
    // "Add Take" at 4 sends Fork and "Settle Take" at 8 sends Collapse.
    for (const auto& e : expected) {
        ASSERT_NE(items[e.index].action, nullptr) << e.index;
        EXPECT_TRUE(items[e.index].action->equals(e.action)) << items[e.index].label;
    }
    EXPECT_TRUE(
        context_menu_items(facts(false, false)).back().action->equals(actions::SelectAll{}));
}

TEST(ContextMenuItems, AMisspelledWordOpensWithItsGuessesOrNone) {
    ContextMenuFacts misspelt = facts(false, false);
    // The range is half-open and fits the word: 4 to 10 is the six letters of "laddre".
    misspelt.misspelling = Misspelling{"laddre", CharRange{4, 10}};
    misspelt.column = Column{ColumnKind::Stack, core::Ulid{7, 1}};
    EXPECT_EQ(shape(context_menu_items(misspelt)),
              "(No Guesses Found), Learn Spelling, Ignore Spelling, -, Paste, -, Select All");

    // Guesses keep their order and take the place of the disabled line, so Learn Spelling moves
    // from index 1 to 2.
    misspelt.guesses = {"ladder", "laddie"};
    const auto items = context_menu_items(misspelt);
    EXPECT_EQ(shape(items),
              "ladder, laddie, Learn Spelling, Ignore Spelling, -, Paste, -, Select All");
    // The action carries the word, its range and its column besides the replacement, so it names
    // the exact place it was offered for.
    const auto* first = items[0].action->as<actions::ReplaceWord>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->with, "ladder");
    EXPECT_EQ(first->word, "laddre");
    EXPECT_EQ(first->range, (actions::ReplaceWord::Range{4, 10}));
    EXPECT_EQ(first->column, misspelt.column);
    EXPECT_EQ(items[1].action->as<actions::ReplaceWord>()->with, "laddie");
    EXPECT_TRUE(items[2].action->equals(actions::LearnSpelling{}));
    EXPECT_TRUE(items[3].action->equals(actions::IgnoreSpelling{}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::document
