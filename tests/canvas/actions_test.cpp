/*
 * Checks the actions this program adds to the global action registry: that each is found by name
 * and by type, which have documentation, what can be built from JSON and when two values are
 * equal. The tests only read the registry, which has to be filled before they run.
 */
#include "penloft/canvas/actions/actions.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "ui/input/action_registry.h"

namespace penloft::canvas::actions {
namespace PENLOFT_FILE_LOCAL {

std::vector<const ui::ActionEntry*> penloft_entries() {
    std::vector<const ui::ActionEntry*> found;
    // Other code may register actions in the same registry, so only those with this prefix are
    // kept. The reference matters: the pointers have to lead to the registry's own entries,
    // because a test compares addresses.
    for (const ui::ActionEntry& entry : ui::ActionRegistry::global().entries()) {
        if (entry.name.starts_with("penloft::")) found.push_back(&entry);
    }
    return found;
}

TEST(ViewActions, AllSeventyOneAreRegisteredByNameAndType) {
    const auto entries = penloft_entries();
    // An exact count, so adding or removing an action means changing it here.
    EXPECT_EQ(entries.size(), 71u);
    const ui::ActionRegistry& registry = ui::ActionRegistry::global();
    for (const ui::ActionEntry* entry : entries) {
        // Compares addresses, so two entries sharing one type would fail for at least one of them.
        EXPECT_EQ(registry.find_type(entry->type_id), entry) << entry->name;
        // Both sides are bools, so the check fails for a documented action that isn't one of the
        // two as well as for one of the two without a text.
        EXPECT_EQ(entry->documentation.has_value(),
                  entry->name == "penloft::SetHeading" || entry->name == "penloft::ReplaceWord")
            << entry->name;
    }
    EXPECT_NE(registry.find("penloft::AddComment"), nullptr);
    EXPECT_EQ(registry.find_type(ui::action_type_id<ReplaceWord>())->name, "penloft::ReplaceWord");
}

TEST(ViewActions, DocumentationTextsAreExact) {
    const ui::ActionRegistry& registry = ui::ActionRegistry::global();
    // The line breaks are part of the expected text, so rewrapping the documentation makes this
    // fail.
    EXPECT_EQ(registry.documentation("penloft::SetHeading"),
              "Make the paragraph at the caret a heading at `level`, or turn the heading\nit is "
              "back into a paragraph when `level` is zero.");
    EXPECT_EQ(registry.documentation("penloft::ReplaceWord"),
              "Replace a char range of the column the keyboard is in with `with`.\n\nThe context "
              "menu's guesses carry it: a guess names the word it is a guess\nfor, because the "
              "menu is built where the caret was right-clicked and the\ncaret may have moved by "
              "the time the item is picked.");
    EXPECT_EQ(registry.documentation("penloft::Cut"), std::nullopt);
}

TEST(ViewActions, PlainActionsAreBuiltFromAnyJsonAndTheTwoWithFieldsFromNone) {
    const ui::ActionRegistry& registry = ui::ActionRegistry::global();
    // The third value is the object {"level": 2}. It looks right for SetHeading, yet it is refused
    // like the rest, while MoveLeft ignores whatever it is given.
    const nlohmann::json values[] = {nullptr, nlohmann::json::object(), {{"level", 2}}, 7,
                                     "x",     nlohmann::json::array()};
    for (const nlohmann::json& value : values) {
        auto left = registry.build("penloft::MoveLeft", value);
        ASSERT_TRUE(left) << value.dump();
        EXPECT_TRUE((*left)->equals(MoveLeft{})) << value.dump();
        for (std::string_view name : {"penloft::SetHeading", "penloft::ReplaceWord"}) {
            auto refused = registry.build(name, value);
            // Ends the test on a surprise success, since there would be no error to read.
            ASSERT_FALSE(refused) << name << " " << value.dump();
            EXPECT_EQ(refused.error().kind(), ui::BuildActionError::Kind::Refused);
            EXPECT_EQ(refused.error().message(), std::string(name) + " cannot be built from JSON");
        }
    }
}

TEST(ViewActions, ValuesWithFieldsAreEqualOnlyWithEqualFields) {
    EXPECT_TRUE(SetHeading(2).equals(SetHeading(2)));
    EXPECT_FALSE(SetHeading(1).equals(SetHeading(2)));
    // Different action types are unequal, whatever their fields hold.
    EXPECT_FALSE(SetHeading(0).equals(RaiseHeading{}));
    ReplaceWord guess;
    guess.with = "ladder";
    // Six characters long, like "laddre". Each copy below changes one thing, the start, the
    // replacement's case or the column, so each inequality has a single cause.
    guess.range = {4, 10};
    guess.word = "laddre";
    ReplaceWord elsewhere = guess;
    elsewhere.range.start = 5;
    ReplaceWord other_guess = guess;
    other_guess.with = "Ladder";
    ReplaceWord other_column = guess;
    other_column.column = Column{ColumnKind::Stack, core::Ulid{1, 2}};
    // A clone has to carry over the fields that equals compares.
    EXPECT_TRUE(guess.equals(*guess.boxed_clone()));
    EXPECT_FALSE(guess.equals(elsewhere));
    EXPECT_FALSE(guess.equals(other_guess));
    EXPECT_FALSE(guess.equals(other_column));
    EXPECT_TRUE(Cut{}.equals(Cut{}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::canvas::actions
