/*
 * Checks the global action registry: finding an action type by name or identity, reading its
 * documentation and building actions from JSON text. The four registrations below fill the
 * registry with the types from input_test_actions.h, and the tests then only read it. Building can
 * fail at the name, at the JSON syntax or at the type itself, and each stage has its own error
 * kind.
 */
#include "ui/input/action_registry.h"

#include <gtest/gtest.h>

#include "input_test_actions.h"

namespace ui::test_actions {

// These are objects at namespace scope, so constructing them registers the types before the tests
// here run. A type may be registered only once per program; a second registration stops it, as the
// last test shows.
const ActionRegistration<MoveLeft> register_move_left;
const ActionRegistration<Save> register_save;
const ActionRegistration<SetLevel> register_set_level;
const ActionRegistration<ReplaceWord> register_replace_word;

namespace PENLOFT_FILE_LOCAL {

const ActionRegistry& registry() {
    return ActionRegistry::global();
}

TEST(ActionRegistry, FindsEveryTypeByNameAndByIdentity) {
    const ActionEntry* by_name = registry().find("test::SetLevel");
    ASSERT_NE(by_name, nullptr);
    EXPECT_EQ(by_name->type_id, action_type_id<SetLevel>());
    // Both lookups must lead to the very same entry, hence the comparison of pointers. Names match
    // by exact case and with their prefix.
    EXPECT_EQ(registry().find_type(action_type_id<SetLevel>()), by_name);
    EXPECT_EQ(registry().find_type(action_type_id<int>()), nullptr);
    EXPECT_EQ(registry().find("test::setlevel"), nullptr);
    EXPECT_EQ(registry().find("SetLevel"), nullptr);
}

TEST(ActionRegistry, GivesDocumentationOnlyWhereTheTypeHasIt) {
    EXPECT_EQ(registry().documentation("test::Save"), "Save the document.\nUnder its own name.");
    EXPECT_EQ(registry().documentation("test::MoveLeft"), std::nullopt);
    // An unknown name gives the same empty answer as a known type without documentation.
    EXPECT_EQ(registry().documentation("test::Nothing"), std::nullopt);
}

// MoveLeft ignores the value, but the text must still be JSON: the failure table below has the
// same action refusing an empty text.
TEST(ActionRegistry, BuildsAnActionWithoutFieldsFromAnyJsonValue) {
    for (std::string_view text : {"null", "3", "\"x\"", "[]", "{}", R"({"level": 2})"}) {
        auto built = registry().build_from_text("test::MoveLeft", text);
        // Stops the test on a failed build, since the lines below dereference the result.
        ASSERT_TRUE(built) << text;
        EXPECT_TRUE((*built)->equals(MoveLeft{})) << text;
        EXPECT_EQ((*built)->name(), "test::MoveLeft");
    }
}

TEST(ActionRegistry, BuildsParametersFromJsonAndComparesThem) {
    auto two = registry().build_from_text("test::SetLevel", R"({"level": 2})");
    ASSERT_TRUE(two);
    EXPECT_TRUE((*two)->equals(SetLevel(2)));
    EXPECT_FALSE((*two)->equals(SetLevel(3)));
    // Actions of different types are unequal from either side, without an error.
    EXPECT_FALSE((*two)->equals(MoveLeft{}));
    EXPECT_FALSE(MoveLeft{}.equals(**two));

    // The clone is made through the base type, yet it keeps its own type and level: as gives a
    // pointer for SetLevel and null for MoveLeft.
    const std::unique_ptr<Action> copy = (*two)->boxed_clone();
    EXPECT_TRUE(copy->equals(**two));
    ASSERT_NE(copy->as<SetLevel>(), nullptr);
    EXPECT_EQ(copy->as<SetLevel>()->level, 2);
    EXPECT_EQ(copy->as<MoveLeft>(), nullptr);
}

TEST(ActionRegistry, ReportsEachFailureWithItsText) {
    struct Case {
        std::string_view name;
        std::string_view json;
        BuildActionError::Kind kind;
        std::string_view message;  // a prefix of the message
    };
    // SetLevel refuses 256 as out of range and "2" for being a string, both with one message.
    // ReplaceWord is registered and can be found, but cannot be built even from a well-formed
    // object.
    const Case cases[] = {
        {"test::Nothing", "{}", BuildActionError::Kind::UnknownAction,
         "there is no action named \"test::Nothing\""},
        {"", "null", BuildActionError::Kind::UnknownAction, "there is no action named \"\""},
        {"test::SetLevel", R"({"level": )", BuildActionError::Kind::BadJson,
         "the action's data is not JSON: "},
        {"test::MoveLeft", "", BuildActionError::Kind::BadJson, "the action's data is not JSON: "},
        {"test::MoveLeft", "\xff\xfe", BuildActionError::Kind::BadJson,
         "the action's data is not JSON: "},
        {"test::SetLevel", R"({"level": 256})", BuildActionError::Kind::Refused,
         "test::SetLevel needs a level from 0 to 255"},
        {"test::SetLevel", R"({"level": "2"})", BuildActionError::Kind::Refused,
         "test::SetLevel needs a level from 0 to 255"},
        {"test::ReplaceWord", R"({"with": "x"})", BuildActionError::Kind::Refused,
         "test::ReplaceWord cannot be built from JSON"},
    };
    for (const Case& c : cases) {
        auto built = registry().build_from_text(c.name, c.json);
        ASSERT_FALSE(built) << c.name << " " << c.json;
        EXPECT_EQ(built.error().kind(), c.kind) << c.name << " " << c.json;
        // Only the start is compared, because the BadJson messages go on after the colon with
        // details that the table leaves open.
        EXPECT_TRUE(built.error().message().starts_with(c.message)) << built.error().message();
    }
}

TEST(ActionRegistryDeath, RegisteringOneNameTwiceStopsTheProgram) {
    EXPECT_DEATH(ActionRegistration<MoveLeft>{},
                 "ui: two action types were registered as test::MoveLeft");
}

}  // namespace
}  // namespace ui::test_actions
