// Moving through a window's controls with Tab, the focus ring, and where a dialog puts the
// keyboard when it opens.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/examples/kit_gallery_view.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/dialog.h"
#include "ui/kit/input.h"
#include "ui/kit/switch.h"
#include "ui/kit/theme.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Adds walk() to a window whose root is a Root. A control is identified by what the last frame
// painted inside the focus ring, so a walk checks both where the keyboard went and that the ring
// was drawn there; a step without a ring is recorded as an empty string.
class KeyboardTest : public RootTest {
protected:
    // Presses `key` once per control and names the control that holds the keyboard after each.
    std::vector<std::string> walk(std::string_view key, size_t steps) {
        std::vector<std::string> seen;
        for (size_t step = 0; step < steps; ++step) {
            press(key);
            seen.push_back(focused_control());
        }
        return seen;
    }
};

TEST_F(KeyboardTest, TabGoesRoundEveryControlOfTheWindowAndShiftTabBack) {
    draw([](Window&, App&) {
        return AnyElement(div()
                              .flex_col()
                              .gap(Pixels{8})
                              .p(Pixels{8})
                              .child(Button("save").label("Save"))
                              .child(Button("off").label("Off").disabled(true))
                              .child(Checkbox("wrap").label("Wrap"))
                              .child(Switch("marks").label("Marks"))
                              .child(icon_button("add", IconName::Plus)));
    });
    // The disabled "Off" is passed over, so four controls take part and the fifth Tab is back on
    // "Save".
    EXPECT_EQ(walk("tab", 5), (std::vector<std::string>{"Save", "Wrap", "Marks", "[icon]", "Save"}));
    // Goes on from "Save", where the walk above ended, so the first step back wraps to the last
    // control.
    EXPECT_EQ(walk("shift-tab", 2), (std::vector<std::string>{"[icon]", "Marks"}));
}

TEST_F(KeyboardTest, SpaceTogglesTheCheckBoxThatTabReached) {
    bool wrap = false;
    draw([&](Window&, App&) {
        return AnyElement(div().p(Pixels{8}).child(
            Checkbox("wrap").label("Wrap").checked(wrap).on_click(
                [&](bool checked, Window& w, App&) {
                    wrap = checked;
                    // Asks for a frame in which the box is built again from the new value of wrap,
                    // so that the second Space starts from a ticked box and reports false.
                    w.refresh();
                })));
    });
    press("tab");
    press("space");
    EXPECT_TRUE(wrap);
    press("space");
    EXPECT_FALSE(wrap);
}

// The ring is drawn 2 pixels outside the control, in the theme's ring colour, whatever the
// control's own colours.
TEST_F(KeyboardTest, TheFocusRingShowsRoundEveryVariant) {
    struct Case {
        const char* name;
        ButtonVariant variant;
        ThemeMode mode;
    };
    for (const Case& c : {Case{"primary, light", ButtonVariant::primary, ThemeMode::light},
                          Case{"primary, dark", ButtonVariant::primary, ThemeMode::dark},
                          Case{"secondary", ButtonVariant::secondary, ThemeMode::light},
                          Case{"ghost", ButtonVariant::ghost, ThemeMode::dark},
                          Case{"danger", ButtonVariant::danger, ThemeMode::light}}) {
        // The mode is set before drawing, so the frame and the ring colour that focus_ring() looks
        // for come from the same theme.
        switch_theme_mode(app(), c.mode);
        draw([&](Window&, App&) {
            return AnyElement(div().p(Pixels{20}).child(div().w(Pixels{60}).child(
                Button("go").label("Go").variant(c.variant).full_width())));
        });
        // Drops the focus left by the case before, so that each variant gets its ring from a fresh
        // Tab.
        window().focus().blur();
        press("tab");
        const auto ring = focus_ring();
        ASSERT_TRUE(ring.has_value()) << c.name;
        // The button is 60 by 28 at (20, 20). Two pixels more on each side puts the ring at (18,
        // 18) with a size of 64 by 32.
        EXPECT_EQ(*ring, (Bounds{{18, 18}, {64, 32}})) << c.name;
        // A ring in the background's own colour would be found by focus_ring() and still be
        // invisible.
        EXPECT_NE(theme(app()).colors.ring, theme(app()).colors.background) << c.name;
    }
}

TEST_F(KeyboardTest, IconButtonsKeepTheirSizeInAFullRow) {
    draw([](Window&, App&) {
        return AnyElement(div()
                              .flex_row()
                              .w(Pixels{120})
                              .child(Button("long")
                                         .label("A label far too long for the row")
                                         .variant(ButtonVariant::primary))
                              .child(icon_button("a", IconName::Plus).selected(true))
                              .child(icon_button("b", IconName::Menu).selected(true)));
    });
    const ThemeColors& colors = theme(app()).colors;
    std::vector<Size> squares;
    // The selected icon buttons are picked out by their fill. Two of 28 pixels leave 64 of the 120
    // for the long button, so the label has to give way and the squares must not shrink.
    for (const Quad& quad : quads(window().scene())) {
        if (quad.background == colors.secondary_hover_background) squares.push_back(quad.bounds.size);
    }
    EXPECT_EQ(squares, (std::vector<Size>{{28, 28}, {28, 28}}));
}

class DialogKeyboardTest : public KeyboardTest {
protected:
    // Puts an empty page behind the dialogs, so the controls a walk meets come from the dialog.
    // The field's state is made first, with a text already in it, because focused_control() names
    // an input by the text it shows.
    DialogKeyboardTest()
        : name(app().new_entity<InputState>([](Context<InputState>& cx) {
              InputState made;
              made.set_text("Draft", cx);
              return made;
          })) {
        draw([](Window&, App&) { return AnyElement(div().size_full()); });
    }

    // Belongs to the fixture rather than to a dialog, so tests can read its text and focus after
    // the keys are sent.
    Entity<InputState> name;
};

TEST_F(DialogKeyboardTest, ADialogOpensOnItsFirstControlAndTabGoesRoundItInOrder) {
    open_dialog(window(), app(), [this](Dialog dialog, Window&, App&) {
        return std::move(dialog)
            .title("Name Take")
            .child(AnyElement(text("The name shows in the take stack.")))
            .child(AnyElement(Input(name)))
            .child(AnyElement(Checkbox("every").label("Every take")))
            .child(AnyElement(Switch("keep").label("Keep the old name")))
            .child(AnyElement(Button("later").label("Later").disabled(true)))
            .cancel("Cancel")
            .confirm("Rename", nullptr);
    });
    // focused_control() sees what the last frame painted, so the frames asked for after opening
    // are drawn before the ring is looked for; until the ring is painted it would return an empty
    // string.
    redraw_if_asked();
    redraw_if_asked();
    EXPECT_EQ(focused_control(), "Draft") << "the first control holds the keyboard";
    // The disabled "Later" is passed over. The close button, "[icon]", comes after the footer's
    // buttons although it is not part of the content, and the sixth Tab is back on the field.
    EXPECT_EQ(walk("tab", 6), (std::vector<std::string>{"Every take", "Keep the old name",
                                                         "Cancel", "Rename", "[icon]", "Draft"}));
    EXPECT_EQ(walk("shift-tab", 2), (std::vector<std::string>{"[icon]", "Rename"}));
}

TEST_F(DialogKeyboardTest, ADialogWithoutControlsOpensOnItsConfirmButton) {
    int confirms = 0;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        return std::move(dialog)
            .title("Delete Take")
            .child(AnyElement(text("This cannot be undone.")))
            .cancel("Cancel")
            .confirm("Delete",
                     [&](Window&, App&) {
                         ++confirms;
                         return true;
                     })
            .danger(true);
    });
    redraw_if_asked();
    redraw_if_asked();
    // With nothing but text in the body, the keyboard goes to the confirm button and not to
    // "Cancel", even when the dialog is marked as dangerous.
    EXPECT_EQ(focused_control(), "Delete");
    press("space");
    EXPECT_EQ(confirms, 1);
}

// The check box comes first and would hold the keyboard by default, as in the dialogs above;
// opens_on_confirm(true) overrides that. The two keys then show that nothing leaks to it: "x" has
// no effect, and Space presses the confirm button and leaves the box unticked.
TEST_F(DialogKeyboardTest, ADialogThatOpensOnItsConfirmKeepsKeysFromTheControlsBeforeIt) {
    int confirms = 0;
    bool ticked = false;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        return std::move(dialog)
            .child(AnyElement(Checkbox("every").label("Every take").checked(ticked).on_click(
                [&](bool checked, Window&, App&) { ticked = checked; })))
            .confirm("Start",
                     [&](Window&, App&) {
                         ++confirms;
                         return true;
                     })
            .opens_on_confirm(true);
    });
    redraw_if_asked();
    redraw_if_asked();
    EXPECT_EQ(focused_control(), "Start");
    press("x");
    press("space");
    EXPECT_EQ(confirms, 1);
    EXPECT_FALSE(ticked);
}

TEST_F(DialogKeyboardTest, SpaceTicksTheFocusedCheckBoxAndEnterConfirmsTheDialog) {
    int confirms = 0;
    bool ticked = false;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        return std::move(dialog)
            .child(AnyElement(Checkbox("every").label("Every take").checked(ticked).on_click(
                [&](bool checked, Window&, App&) { ticked = checked; })))
            .confirm("Rename", [&](Window&, App&) {
                ++confirms;
                return true;
            });
    });
    redraw_if_asked();
    redraw_if_asked();
    // Stops here if another control has the keyboard, since Space would then act on that one and
    // the checks below would mislead.
    ASSERT_EQ(focused_control(), "Every take");
    press("space");
    EXPECT_TRUE(ticked);
    // Space was used up by the box and did not reach the dialog's confirm.
    EXPECT_EQ(confirms, 0);
    redraw_if_asked();
    press("enter");
    EXPECT_TRUE(ticked) << "Enter leaves the box as it is";
    EXPECT_EQ(confirms, 1);
}

TEST_F(DialogKeyboardTest, EnterInAFieldOfTheDialogConfirmsIt) {
    int confirms = 0;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        return std::move(dialog).child(AnyElement(Input(name))).confirm("Rename", [&](Window&, App&) {
            ++confirms;
            return true;
        });
    });
    redraw_if_asked();
    redraw_if_asked();
    // Asks the field's own handle for the focus instead of reading the ring, so the check does not
    // depend on painting.
    ASSERT_TRUE(name.read(app()).focus_handle().is_focused(window().focus()));
    press("enter");
    EXPECT_EQ(confirms, 1);
    // Enter confirmed the dialog without putting a line break into the field.
    EXPECT_EQ(name.read(app()).text(), "Draft");
}

TEST_F(DialogKeyboardTest, ADangerousConfirmIsDrawnInTheDangerColour) {
    // The plain dialog is the control case: it shows that nothing else in the frame has the danger
    // fill, so finding it in the second round can be put down to danger(true).
    for (bool danger : {false, true}) {
        open_dialog(window(), app(), [danger](Dialog dialog, Window&, App&) {
            return std::move(dialog).confirm("Delete", nullptr).danger(danger);
        });
        redraw_if_asked();
        const ThemeColors& colors = theme(app()).colors;
        bool danger_fill = false;
        for (const Quad& quad : quads(window().scene()))
            danger_fill |= quad.background == colors.danger;
        EXPECT_EQ(danger_fill, danger);
        // Closed and redrawn so that the next round's scene holds one dialog.
        close_dialog(window(), app());
        redraw_if_asked();
    }
}

// The kit gallery, walked with Tab from nothing focused: every control in the order drawn.
class GalleryKeyboardTest : public KitTest {
protected:
    // Opens its own window because the root wraps the gallery instead of a test's tree. Storing
    // the id in id_ is what points the fixture's helpers, such as press() and focused_control(),
    // at this window.
    GalleryKeyboardTest() {
        auto opened = app().open_window(
            WindowOptions{.bounds = Bounds{{}, examples::kKitGallerySize},
                          .title = "Kit gallery",
                          .app_id = "penloft",
                          .show = false,
                          .focus = false},
            [](Window& window, App& cx) {
                auto gallery = cx.new_entity<examples::KitGallery>(
                    [](Context<examples::KitGallery>& g) {
                        return examples::KitGallery(g.app(), nullptr);
                    });
                window.set_root(Root::wrap(cx, gallery));
            });
        id_ = *opened;
        // Draws the first frame directly, as no event has been sent that could ask for one.
        window().draw();
    }
};

TEST_F(GalleryKeyboardTest, TabGoesThroughEveryControlInOrder) {
    // Names are what focused_control() reads from the frame, so several entries are equal
    // ("[icon]", "Cancel", "Delete") and are told apart by position alone. A "?" stands for a
    // painted character outside ASCII. A control added to the gallery needs its entry at the place
    // where Tab reaches it.
    const std::vector<std::string> order{
        "[icon]",            // the title bar's panes button
        "Share",
        "Save",
        "Cancel",
        "Delete",
        "Find",              // the disabled button is passed over
        "[icon]",            // add
        "[icon]",            // menu
        "[icon]",            // close
        "Check spelling",
        "Show marks",
        "Outline pane",
        "History pane",
        "Orchard draft ? t?te-?-t?te",
        "Find in document",
        "Search...",         // the list's search line
        "Serif",             // the select
        "Edit",
        "[icon]",            // the dialog's close button
        "Take 2",
        "Delete its comments too",
        "Cancel",
        "Delete",
        "Orchard draft",     // the tree list
    };
    std::vector<std::string> seen;
    // Runs one step more than there are controls: 24 entries take 25 presses, and the last must
    // land on the first control again, which is why its name is added to the expected list.
    for (size_t step = 0; step <= order.size(); ++step) {
        press("tab");
        seen.push_back(focused_control());
    }
    std::vector<std::string> expected = order;
    expected.push_back(order.front());
    EXPECT_EQ(seen, expected);
    // The walk ended on the first control, so one step back has to wrap to the last.
    press("shift-tab");
    EXPECT_EQ(focused_control(), order.back()) << "shift-tab goes back round";
}

}  // namespace
}  // namespace ui::testing
