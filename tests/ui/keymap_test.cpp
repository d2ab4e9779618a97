/*
 * Checks which bindings a keymap picks for typed keystrokes on a path of contexts, and which
 * binding it names for an action. A match holds the complete bindings, best first, and a pending
 * flag for a longer binding that may still follow. The depth of the context decides first, then an
 * exact Shift goes before a loose one, then the later binding wins. Most bindings send SetLevel
 * with a number of their own, so the number that arrives tells which one won.
 */
#include "ui/input/keymap.h"

#include <gtest/gtest.h>

#include "input_test_actions.h"

namespace ui::test_actions {
namespace PENLOFT_FILE_LOCAL {

// Boxes a clone, so callers can pass a temporary action. Without a context the binding has no
// predicate and applies on the empty path too. Pass only text that parses, since the result is
// moved out even after a failed check.
KeyBinding binding(std::string_view keystrokes, const Action& action,
                   std::optional<std::string_view> context = std::nullopt) {
    auto made = KeyBinding::make(keystrokes, action.boxed_clone(), context);
    EXPECT_TRUE(made) << keystrokes << ": " << made.error().message();
    return std::move(*made);
}

// For text that parses only: the result is dereferenced without a check.
std::vector<Keystroke> keys(std::string_view text) {
    return *parse_keystrokes(text);
}

// Root "Workspace", then "Pane", then the focused "Editor".
const std::vector<KeyContext> kEditorPath = {KeyContext("Workspace"), KeyContext("Pane"),
                                             KeyContext("Editor")};

// The level of the SetLevel action that the best complete match sends, or -1.
int sent_level(const Keymap& keymap, std::string_view typed,
               std::span<const KeyContext> path = kEditorPath) {
    const Keymap::Match match = keymap.match(keys(typed), path);
    if (match.complete.empty()) return -1;
    // The front is the best match, and a level lies in 0 to 255, so -1 cannot be mistaken for one.
    const SetLevel* action = match.complete.front()->action().as<SetLevel>();
    return action != nullptr ? action->level : -1;
}

TEST(Keymap, LaterBindingsWinInOneContext) {
    Keymap keymap;
    keymap.bind({binding("ctrl-1", SetLevel(1)), binding("ctrl-1", SetLevel(2))});
    // Expected order is 4, 3, 2, 1: the "Pane" pair goes before the global pair, and within each
    // pair the later binding comes first. On an empty path "Pane" does not hold, so 2 wins.
    keymap.bind({binding("ctrl-1", SetLevel(3), "Pane"), binding("ctrl-1", SetLevel(4), "Pane")});
    EXPECT_EQ(sent_level(keymap, "ctrl-1"), 4);
    EXPECT_EQ(sent_level(keymap, "ctrl-1", {}), 2);
    const Keymap::Match match = keymap.match(keys("ctrl-1"), kEditorPath);
    ASSERT_EQ(match.complete.size(), 4u);
    EXPECT_EQ(match.complete[1]->action().as<SetLevel>()->level, 3);
    EXPECT_EQ(match.complete[2]->action().as<SetLevel>()->level, 2);
    EXPECT_EQ(match.complete[3]->action().as<SetLevel>()->level, 1);
}

TEST(Keymap, DeeperContextsWinOverLaterBindings) {
    Keymap keymap;
    // Bound with the deepest context first, so that binding order alone would pick 1. Shortening
    // the path then drops one binding at a time: 3, then 2, then 1.
    keymap.bind({binding("ctrl-1", SetLevel(3), "Editor"), binding("ctrl-1", SetLevel(2), "Pane"),
                 binding("ctrl-1", SetLevel(1))});
    EXPECT_EQ(sent_level(keymap, "ctrl-1"), 3);
    const std::vector<KeyContext> pane_path = {KeyContext("Workspace"), KeyContext("Pane")};
    EXPECT_EQ(sent_level(keymap, "ctrl-1", pane_path), 2);
    EXPECT_EQ(sent_level(keymap, "ctrl-1", {}), 1);
    EXPECT_EQ(sent_level(keymap, "ctrl-2"), -1);
    EXPECT_EQ(sent_level(keymap, "ctrl-shift-1"), -1);
}

TEST(Keymap, SecondaryAndControlAreOneKeystroke) {
    Keymap keymap;
    keymap.bind({binding("secondary-z", SetLevel(1), "Editor")});
    EXPECT_EQ(sent_level(keymap, "ctrl-z"), 1);
}

TEST(Keymap, ASymbolTypedWithShiftReachesItsBindingWithoutShift) {
    Keymap keymap;
    keymap.bind(
        {binding("ctrl-&", SetLevel(1), "Editor"), binding("ctrl-*", SetLevel(2), "Editor"),
         binding("ctrl-|", SetLevel(3), "Editor"), binding("ctrl-\\", SetLevel(4), "Editor"),
         binding("ctrl-z", SetLevel(5), "Editor"), binding("ctrl-1", SetLevel(6), "Editor"),
         binding("ctrl-é", SetLevel(7), "Editor"), binding("ctrl-alt-+", SetLevel(8), "Editor"),
         binding("ctrl-k ctrl-&", SetLevel(9), "Editor")});
    // On many layouts "&" is typed with Shift, so the press arrives as ctrl-shift-& and has to
    // find a binding written ctrl-&. Only Shift is forgiven: ctrl-alt-shift-& keeps its Alt and
    // finds nothing, while ctrl-alt-shift-+ finds ctrl-alt-+ and sends 8. Later strokes of a
    // sequence get the same treatment, as case 9 shows.
    const struct {
        std::string_view typed;
        int level;
    } cases[] = {
        {"ctrl-shift-&", 1},
        {"ctrl-&", 1},
        {"ctrl-shift-*", 2},
        {"ctrl-shift-|", 3},
        {"ctrl-\\", 4},
        {"ctrl-alt-shift-+", 8},
        {"ctrl-k ctrl-shift-&", 9},
        // Letters and digits keep Shift apart, and Shift adds to the modifiers, never replaces one.
        {"ctrl-shift-z", -1},
        {"ctrl-shift-1", -1},
        {"ctrl-shift-é", -1},
        {"shift-&", -1},
        {"ctrl-alt-shift-&", -1},
        {"ctrl-shift-\\", 4},
    };
    for (const auto& c : cases)
        EXPECT_EQ(sent_level(keymap, c.typed), c.level) << c.typed;
    EXPECT_TRUE(keymap.match(keys("ctrl-shift-k"), kEditorPath).complete.empty());
}

TEST(Keymap, AnExactShiftedBindingGoesBeforeTheLooseOne) {
    Keymap keymap;
    // The exact binding comes first here, so the rule that later bindings win would send 2 for
    // ctrl-shift-& if exactness did not count before it.
    keymap.bind(
        {binding("ctrl-shift-&", SetLevel(1), "Editor"), binding("ctrl-&", SetLevel(2), "Editor")});
    EXPECT_EQ(sent_level(keymap, "ctrl-shift-&"), 1);
    EXPECT_EQ(sent_level(keymap, "ctrl-&"), 2);
    // A deeper context still wins over an exact match further out.
    keymap.bind({binding("ctrl-shift-*", SetLevel(3)), binding("ctrl-*", SetLevel(4), "Editor")});
    EXPECT_EQ(sent_level(keymap, "ctrl-shift-*"), 4);
}

TEST(Keymap, MatchesAKeyPressWhateverTextItTypes) {
    Keymap keymap;
    keymap.bind({binding("shift-a", SetLevel(1), "Editor")});
    // Parsing fills key_char with "A"; the test replaces it with the UTF-8 bytes of "Ä". Matching
    // has to go by key and modifiers, or a layout that types other text would lose the binding.
    Keystroke pressed = *Keystroke::parse("shift-a");
    pressed.key_char = "\xc3\x84";
    EXPECT_EQ(keymap.match(std::vector{pressed}, kEditorPath).complete.size(), 1u);
}

TEST(Keymap, WaitsForTheRestOfALongerBinding) {
    Keymap keymap;
    keymap.bind({binding("ctrl-k", SetLevel(1)), binding("ctrl-k ctrl-c", SetLevel(2), "Editor"),
                 binding("ctrl-j ctrl-c", SetLevel(3), "Outline")});
    // ctrl-k is a whole binding and also the start of a longer one, so the match reports both, and
    // the caller can tell that more keys may follow.
    const Keymap::Match first = keymap.match(keys("ctrl-k"), kEditorPath);
    EXPECT_TRUE(first.pending);
    ASSERT_EQ(first.complete.size(), 1u);
    EXPECT_EQ(sent_level(keymap, "ctrl-k ctrl-c"), 2);
    EXPECT_FALSE(keymap.match(keys("ctrl-k ctrl-c"), kEditorPath).pending);
    // Outside the editor the longer binding does not apply, so nothing waits.
    EXPECT_FALSE(keymap.match(keys("ctrl-k"), {}).pending);
    // A longer binding in a context that is not on the path does not hold a key back.
    EXPECT_FALSE(keymap.match(keys("ctrl-j"), kEditorPath).pending);
}

TEST(Keymap, FindsTheBindingInForceForAnActionValue) {
    Keymap keymap;
    keymap.bind({binding("ctrl-1", SetLevel(1), "Editor"), binding("ctrl-2", SetLevel(2), "Editor"),
                 binding("f2", SetLevel(2), "Editor"), binding("ctrl-s", Save{}),
                 binding("ctrl-s", MoveLeft{}, "Editor"), binding("f5", Save{}, "Outline")});
    auto keystroke_of = [&](const Action& action, std::span<const KeyContext> path) {
        const KeyBinding* found = keymap.binding_for_action(action, path);
        return found != nullptr ? found->keystrokes().front().canonical() : std::string("none");
    };
    // The lookup compares action values and not just types: SetLevel(1) and SetLevel(2) lead to
    // different keys, and SetLevel(3) to none.
    EXPECT_EQ(keystroke_of(SetLevel(1), kEditorPath), "ctrl-1");
    // Of two equally deep bindings of one action the later one is in force.
    EXPECT_EQ(keystroke_of(SetLevel(2), kEditorPath), "f2");
    EXPECT_EQ(keystroke_of(SetLevel(3), kEditorPath), "none");
    // The editor's own ctrl-s shadows the global one, and f5 applies only in the outline.
    EXPECT_EQ(keystroke_of(Save{}, kEditorPath), "none");
    EXPECT_EQ(keystroke_of(Save{}, {}), "ctrl-s");
    EXPECT_EQ(keystroke_of(Save{}, std::vector{KeyContext("Outline")}), "f5");
    EXPECT_EQ(keystroke_of(MoveLeft{}, kEditorPath), "ctrl-s");
    EXPECT_EQ(keystroke_of(SetLevel(1), {}), "none");
}

TEST(KeyBinding, ReportsWhatDoesNotParse) {
    auto bad_key = KeyBinding::make("ctrl-", std::make_unique<Save>());
    ASSERT_FALSE(bad_key);
    EXPECT_EQ(bad_key.error().message(), "the keystroke \"ctrl-\" names no key");
    auto bad_context = KeyBinding::make("ctrl-s", std::make_unique<Save>(), "Editor &&");
    ASSERT_FALSE(bad_context);
    EXPECT_EQ(bad_context.error().message(),
              "the key context \"Editor &&\" does not parse: it ends early");
    // An empty context means no predicate here, although KeyContextPredicate::parse refuses the
    // same text as ending early.
    auto global = KeyBinding::make("ctrl-s", std::make_unique<Save>(), "");
    ASSERT_TRUE(global);
    EXPECT_FALSE(global->predicate());
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace ui::test_actions
