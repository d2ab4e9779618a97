/*
 * Checks how the context of one element is read from text, and how predicates are parsed and
 * tested on a path of contexts that runs from the root to the focused element. Once parsed, a
 * predicate answers two questions: eval says whether it holds at the end of the path, and
 * match_depth gives the length of the longest prefix at whose end it holds, or 0. Refused text
 * comes back as an error that quotes the whole input.
 */
#include "ui/input/key_context.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace ui {
namespace PENLOFT_FILE_LOCAL {

// The path of a focused element inside a "Workspace", a "Pane" and an "Editor mode=full".
std::vector<KeyContext> editor_path() {
    return {KeyContext::parse("Workspace"), KeyContext::parse("Pane"),
            KeyContext::parse("Editor mode=full")};
}

TEST(KeyContextPredicate, HoldsOrNotOnAPath) {
    struct Case {
        std::string_view predicate;
        bool holds;    // for the focused element
        size_t depth;  // the deepest depth at which it holds
    };
    // A name is tested against the last context of the path, so "Editor && Pane" holds nowhere.
    // "Workspace > Editor" holds although "Pane" lies between, so ">" accepts an ancestor at a
    // distance. "!Editor" fails at depth 3, where "Editor" is last, but holds at depth 2, where
    // "Pane" is.
    const Case cases[] = {
        {"Editor", true, 3},
        {"Workspace", false, 1},
        {"Pane", false, 2},
        {"Outline", false, 0},
        {"!Outline", true, 3},
        {"!Editor", false, 2},
        {"Editor && mode == full", true, 3},
        {"Editor && mode=full", true, 3},
        {"Editor && mode == auto", false, 0},
        {"mode != auto", true, 3},
        {"Editor && Pane", false, 0},
        {"Editor || Outline", true, 3},
        {"Outline || Pane", false, 2},
        {"Pane > Editor", true, 3},
        {"Workspace > Editor", true, 3},
        {"Editor > Pane", false, 0},
        {"Workspace > Pane > Editor", true, 3},
        {"Pane > Workspace", false, 0},
        {"!(Outline || Pane) && Editor", true, 3},
        {"  Editor   &&(mode==full)", true, 3},
        {"!!Editor", true, 3},
    };
    const std::vector<KeyContext> path = editor_path();
    for (const Case& c : cases) {
        auto predicate = KeyContextPredicate::parse(c.predicate);
        ASSERT_TRUE(predicate) << c.predicate << ": " << predicate.error().message();
        EXPECT_EQ(predicate->eval(path), c.holds) << c.predicate;
        EXPECT_EQ(predicate->match_depth(path), c.depth) << c.predicate;
    }
}

TEST(KeyContextPredicate, HoldsNowhereOnAnEmptyPathButForNegations) {
    EXPECT_FALSE(KeyContextPredicate::parse("Editor")->eval({}));
    EXPECT_TRUE(KeyContextPredicate::parse("!Editor")->eval({}));
    // Depth 0 also comes from a negation that holds on the empty path, so the depth alone does not
    // tell this from no match.
    EXPECT_EQ(KeyContextPredicate::parse("!Editor")->match_depth({}), 0u);
}

TEST(KeyContextPredicate, RefusesWhatDoesNotParse) {
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    const Case cases[] = {
        {"", "the key context \"\" does not parse: it ends early"},
        {"Editor &&", "the key context \"Editor &&\" does not parse: it ends early"},
        {"(Editor", "the key context \"(Editor\" does not parse: a \"(\" is not closed"},
        {"Editor)", "the key context \"Editor)\" does not parse: unexpected \")\""},
        {"Editor Pane", "the key context \"Editor Pane\" does not parse: unexpected \"Pane\""},
        {"mode ==",
         "the key context \"mode ==\" does not parse: \"mode\" is compared with nothing"},
        {"!= full", "the key context \"!= full\" does not parse: \"!=\" needs a key before it"},
        {"a & b", "the key context \"a & b\" does not parse: unexpected \"& b\""},
    };
    for (const Case& c : cases) {
        auto predicate = KeyContextPredicate::parse(c.text);
        ASSERT_FALSE(predicate) << c.text;
        EXPECT_EQ(predicate.error().message(), c.message);
    }
}

TEST(KeyContextPredicate, RefusesHostileNestingAndLengthInsteadOfOverflowing) {
    // These inputs are well formed apart from their size, so the refusal has to come from a limit
    // on nesting or length. Recursion for each "(" or "!" without one could exhaust the stack.
    const std::string deep = std::string(100000, '(') + "a" + std::string(100000, ')');
    EXPECT_FALSE(KeyContextPredicate::parse(deep));
    EXPECT_FALSE(KeyContextPredicate::parse(std::string(100000, '!') + "a"));
    std::string long_chain = "a";
    for (int i = 0; i < 100000; ++i)
        long_chain += " && a";
    EXPECT_FALSE(KeyContextPredicate::parse(long_chain));
}

TEST(KeyContext, ParsesIdentifiersAndEntries) {
    // The double blank and the repeated "Editor" are accepted. An entry with nothing after "=" is
    // present with an empty value, so get points to "", while for a bare name it returns null.
    const KeyContext context = KeyContext::parse("Editor  mode=full Editor readonly=");
    EXPECT_TRUE(context.contains("Editor"));
    EXPECT_FALSE(context.contains("mode"));
    ASSERT_NE(context.get("mode"), nullptr);
    EXPECT_EQ(*context.get("mode"), "full");
    ASSERT_NE(context.get("readonly"), nullptr);
    EXPECT_EQ(*context.get("readonly"), "");
    EXPECT_EQ(context.get("Editor"), nullptr);
    EXPECT_TRUE(KeyContext::parse("  ").empty());
}

}  // namespace
}  // namespace ui
