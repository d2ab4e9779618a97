/*
 * Checks the hint text that tells a user which keys work where the focus is. For each command the
 * binding in force is looked up from the focus, its first keystroke is written with the unshifted
 * key, and the result is joined with the label; commands with no key there drop out. The fixture
 * binds the application's real keys and draws two panes, so the expected strings follow the key
 * maps and must change with them.
 */
#include "penloft/app/key_hints/key_hints.h"

#include <gtest/gtest.h>

#include "penloft/app/actions/actions.h"
#include "penloft/app/keymap/key_maps.h"
#include "penloft/canvas/actions/actions.h"
#include "tests/ui/element/element_fixture.h"
#include "ui/input/keymap.h"

namespace penloft::app::key_hints {
namespace PENLOFT_FILE_LOCAL {

TEST(UnshiftedKeyTest, ShowsShiftedSymbolsAsShiftAndTheirKey) {
    struct Case {
        ui::Keystroke given;
        std::string shown;
    };
    // Each keystroke gets the same key_char, whatever its key, so that the checks after the loop
    // can tell whether it was kept or cleared.
    const auto key = [](std::string text, ui::Modifiers modifiers = {}) {
        return ui::Keystroke{.modifiers = modifiers, .key = std::move(text), .key_char = "x"};
    };
    // The symbols are paired as on a US keyboard. Other modifiers stay, so "?" with control
    // becomes ctrl-shift-/, and a shift already held is not added twice. A key with no such pair,
    // the empty one included, comes back as it was.
    const Case cases[] = {
        {key("?"), "shift-/"},
        {key("?", {.control = true}), "ctrl-shift-/"},
        {key("~"), "shift-`"},
        {key(")"), "shift-0"},
        {key("|"), "shift-\\"},
        {key("\""), "shift-'"},
        {key("/", {.shift = true}), "shift-/"},
        {key("a"), "a"},
        {key("enter"), "enter"},
        {key(""), ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(unshifted_key(c.given).canonical(), c.shown) << c.given.key;
    }
    // Once the key is rewritten its old character no longer fits and is cleared; a keystroke left
    // alone keeps it.
    EXPECT_EQ(unshifted_key(key("?")).key_char, std::nullopt);
    EXPECT_EQ(unshifted_key(key("a")).key_char, "x");
}

// A window whose root holds a history pane and an outline pane, with the application's keys.
class KeyHintsTest : public ui::testing::ElementTest {
protected:
    // The focus handles are set by member initialisers, so they exist before this body runs and
    // can be attached to the elements. The panes are siblings: focus in one brings in its own
    // context but not the other's, and focus on the root brings in neither.
    KeyHintsTest() {
        app().bind_keys(keymap::application_bindings());
        draw([this](ui::Window&, ui::App&) {
            return ui::AnyElement(
                ui::div()
                    .size_full()
                    .track_focus(root_)
                    .child(ui::div().w(ui::Pixels{100}).h(ui::Pixels{100})
                               .key_context(ui::KeyContext("History"))
                               .track_focus(history_))
                    .child(ui::div().w(ui::Pixels{100}).h(ui::Pixels{100})
                               .key_context(ui::KeyContext("Outline"))
                               .track_focus(outline_)));
        });
    }
    // Gives no value, as opposed to an empty string, when none of the items can be shown.
    std::optional<std::string> line(const std::vector<HintItem>& items,
                                    const ui::FocusHandle& focus) {
        return join(items, focus, window(), app());
    }

    ui::FocusHandle root_ = ui::FocusHandle::create();
    ui::FocusHandle history_ = ui::FocusHandle::create();
    ui::FocusHandle outline_ = ui::FocusHandle::create();
    ui::FocusHandle elsewhere_ = ui::FocusHandle::create();  // in no frame
};

TEST_F(KeyHintsTest, JoinsTheLabelsOfWhatIsBoundWhereTheFocusIs) {
    const std::vector<HintItem> marker = {
        HintItem::command(MarkerBack{}, "Previous Step"),
        HintItem::command(MarkerCheckpointBack{}, "Previous Checkpoint"),
        HintItem::caption_only("hold Space to pan"),
        HintItem::command(StopNaming{}, "Stop"),
    };
    struct Case {
        const char* where;
        const ui::FocusHandle& focus;
        std::optional<std::string> shown;
    };
    const Case cases[] = {
        {"history", history_,
         "Left Previous Step · Ctrl+Left Previous Checkpoint · hold Space to pan · Esc Stop"},
        // Outside the pane only the caption stands, with no separator around the skipped items.
        {"outline", outline_, "hold Space to pan"},
        {"not drawn", elsewhere_, "hold Space to pan"},
    };
    for (const Case& c : cases) EXPECT_EQ(line(marker, c.focus), c.shown) << c.where;

    // MarkerBack is bound for the history pane alone and Rename has no key in the outline. With no
    // caption to fall back on, nothing is left to join.
    const std::vector<HintItem> unbound = {HintItem::command(MarkerBack{}, "Previous Step"),
                                           HintItem::command(Rename{}, "Rename")};
    EXPECT_EQ(line(unbound, outline_), std::nullopt);
}

TEST_F(KeyHintsTest, ShowsTheBindingInForceOfSeveral) {
    // Of two bindings at one depth the later one is in force: F3 after Ctrl+G, Ctrl+W after Alt+F4.
    EXPECT_EQ(line({HintItem::command(FindNext{}, "Find Next"),
                    HintItem::command(CloseWindow{}, "Close")},
                   history_),
              "F3 Find Next · Ctrl+W Close");
    // The outline's own Escape is deeper than nothing at all.
    EXPECT_EQ(line({HintItem::command(FocusPenloft{}, "Back")}, outline_), "Esc Back");
    // The root is outside the outline, so that pane's Escape does not count and the global ctrl-2
    // is the one left.
    EXPECT_EQ(line({HintItem::command(FocusPenloft{}, "Back")}, root_), "Ctrl+2 Back");
}

TEST_F(KeyHintsTest, ShowsAShiftedSymbolByItsKeyAndOnlyTheFirstKeystroke) {
    // These are added on top of the application's keys. Open still has its global ctrl-o, but the
    // History binding is both deeper and later, so it is the one shown, cut to its first
    // keystroke.
    app().bind_keys({*ui::KeyBinding::make("ctrl-?", std::make_unique<Rename>(), "History"),
                     *ui::KeyBinding::make("ctrl-k ctrl-o", std::make_unique<Open>(), "History")});
    EXPECT_EQ(line({HintItem::command(Rename{}, "Rename"), HintItem::command(Open{}, "Open")},
                   history_),
              "Ctrl+Shift+/ Rename · Ctrl+K Open");
}

TEST_F(KeyHintsTest, BoundKeystrokesKeepTheActionsOrderAndSkipTheUnbound) {
    const canvas::actions::Fork fork;
    const Rename rename;
    const canvas::actions::Undo undo;
    // The array holds pointers to the three locals above, which must live as long as it is used.
    // Rename sits in the middle so that skipping it would show up as a gap or a wrong order.
    const ui::Action* actions[] = {&fork, &rename, &undo};
    // The contexts are given by hand here instead of being worked out from a focus handle.
    const ui::KeyContext path[] = {ui::KeyContext("Penloft")};
    std::vector<std::string> shown;
    for (const ui::Keystroke& keystroke : bound_keystrokes(actions, app().keymap(), path)) {
        shown.push_back(keystroke.display());
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Ctrl+Shift+E", "Ctrl+Z"}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::key_hints
