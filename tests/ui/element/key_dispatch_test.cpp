/*
 * Checks how a keystroke becomes an action and which listeners hear it. Bindings name a key
 * context, the focused element fixes the path through the drawn tree, and the action goes to
 * listeners along that path from the inside out. The tests move the focus by clicking and draw the
 * frame that asks for before they send keys. What was heard is collected in a list, so order
 * counts as well as presence.
 */
#include "../input_test_actions.h"
#include "element_fixture.h"
#include "ui/input/keymap.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using test_actions::MoveLeft;
using test_actions::Save;

using KeyDispatchTest = ElementTest;

TEST_F(KeyDispatchTest, KeystrokeReachesListenersOnTheFocusPathOfTheRenderedTree) {
    auto bind = [&](std::string_view keys, std::unique_ptr<Action> action, const char* context) {
        // The parsed binding is dereferenced unchecked, so the key strings given here have to be
        // valid.
        app().bind_keys({*KeyBinding::make(keys, std::move(action), context)});
    };
    bind("ctrl-s", std::make_unique<Save>(), "Pane");
    bind("left", std::make_unique<MoveLeft>(), "Editor");

    const FocusHandle editor = FocusHandle::create();
    const FocusHandle sidebar = FocusHandle::create();
    const FocusHandle pane = FocusHandle::create();
    std::vector<std::string> heard;
    int pane_presses = 0;
    auto build = [&](Window&, App&) -> AnyElement {
        // The children lie side by side: the editor over x 0 to 100, the sidebar over 100 to 200,
        // and the pane alone beyond them.
        return div()
            .size_full()
            .key_context(KeyContext("Pane"))
            .track_focus(pane)
            .on_mouse_down(MouseButton::left,
                           [&](const MouseDown&, Window&, App&) { ++pane_presses; })
            .on_action<Save>([&](const Save&, Window&, App&) { heard.push_back("pane save"); })
            .child(div()
                       .w(Pixels{100})
                       .h(Pixels{100})
                       .track_focus(editor)
                       .key_context(KeyContext("Editor"))
                       .on_action<MoveLeft>(
                           [&](const MoveLeft&, Window&, App&) { heard.push_back("editor left"); }))
            .child(div().w(Pixels{100}).h(Pixels{100}).track_focus(sidebar));
    };
    draw(build);
    const Keystroke ctrl_s{.modifiers = {.control = true}, .key = "s", .key_char = std::nullopt};
    const Keystroke left{.modifiers = {}, .key = "left", .key_char = std::nullopt};

    // Nothing focused: the element tree is not on the path.
    EXPECT_EQ(window().dispatch_keystroke(ctrl_s), KeyOutcome::Unhandled);

    // A press focuses the innermost focusable element under it, and its ancestors hear it too;
    // the focus path now leads through "Pane" and "Editor".
    click({50, 50});
    EXPECT_TRUE(editor.is_focused(window().focus()));
    // The press moved the focus to the editor and still reached the pane's own listener.
    EXPECT_EQ(pane_presses, 1);
    // The change of focus asks for a frame; it is drawn before the keys are sent.
    ASSERT_TRUE(redraw_if_asked());
    window().dispatch_keystroke(ctrl_s);
    window().dispatch_keystroke(left);
    EXPECT_EQ(heard, (std::vector<std::string>{"pane save", "editor left"}));

    // In the sidebar, "left" is bound only in the editor's context.
    heard.clear();
    click({150, 50});
    ASSERT_TRUE(redraw_if_asked());
    EXPECT_TRUE(sidebar.is_focused(window().focus()));
    window().dispatch_keystroke(left);
    window().dispatch_keystroke(ctrl_s);
    // The sidebar lies in "Pane" but not in "Editor", so ctrl-s still finds its binding while
    // "left" finds none.
    EXPECT_EQ(heard, (std::vector<std::string>{"pane save"}));

    // Outside both, the pane itself takes the focus.
    click({300, 250});
    EXPECT_TRUE(pane.is_focused(window().focus()));
}

TEST_F(KeyDispatchTest, AListenerThatPropagatesLeavesTheActionToTheOnesFurtherOut) {
    // The binding needs the inner context, yet the action it yields can be heard by the outer
    // element, which has no context of its own.
    app().bind_keys({*KeyBinding::make("tab", std::make_unique<MoveLeft>(), "Editor")});
    const FocusHandle editor = FocusHandle::create();
    std::vector<std::string> heard;
    // The listener holds this by reference, so changing it between keystrokes takes effect without
    // another draw.
    bool editor_takes = false;
    draw([&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .on_action<MoveLeft>([&](const MoveLeft&, Window&, App&) { heard.push_back("pane"); })
            .child(
                div()
                    .size_full()
                    .track_focus(editor)
                    .key_context(KeyContext("Editor"))
                    .on_action<MoveLeft>([&](const MoveLeft&, DispatchContext& cx, Window&, App&) {
                        heard.push_back("editor");
                        // Without this call the action ends with the innermost listener that hears
                        // it.
                        if (!editor_takes) cx.propagate();
                    }));
    });
    click({50, 50});
    ASSERT_TRUE(redraw_if_asked());
    const Keystroke tab{.modifiers = {}, .key = "tab", .key_char = std::nullopt};
    // The keystroke counts as handled even though the first listener passed it on, since the outer
    // one took it.
    EXPECT_EQ(window().dispatch_keystroke(tab), KeyOutcome::Handled);
    editor_takes = true;
    EXPECT_EQ(window().dispatch_keystroke(tab), KeyOutcome::Handled);
    // The first keystroke gives "editor" and "pane", the second stops at "editor".
    EXPECT_EQ(heard, (std::vector<std::string>{"editor", "pane", "editor"}));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace ui::testing
