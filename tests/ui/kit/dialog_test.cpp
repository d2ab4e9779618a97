/*
 * Opens dialogs over a page that holds the keyboard, works them with keys, clicks and calls, and
 * checks how they close and where the focus goes. A dialog is described by a builder closure that
 * runs again on later frames, so what it captures decides what the next frame shows. The fixture's
 * closes counter goes up in on_close, and page_focus tells whether the keyboard came back to the
 * page. A dialog has to be drawn before its texts can be read or clicked, hence the redraw after
 * opening.
 */
#include "ui/kit/dialog.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/input.h"
#include "ui/kit/root.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// The page under the dialogs is a single 40-pixel box that can take the focus and has no text, so
// painted_text gives the dialogs' texts alone.
class DialogTest : public RootTest {
protected:
    DialogTest() {
        draw([this](Window&, App&) {
            return AnyElement(
                div().size_full().child(div().w(Pixels{40}).h(Pixels{40}).track_focus(page_focus)));
        });
        // Gives the page the keyboard before a dialog opens, so that there is a holder to hand it
        // back to on closing.
        page_focus.focus(window().focus());
    }

    // Opens the dialog most tests use: a title, a line of content, Cancel and Save.
    DialogId open(Dialog::ConfirmHandler on_save = nullptr) {
        // Captures on_save by copy, because the builder runs again after open has returned. With a
        // null handler Save simply closes the dialog.
        const DialogId id =
            open_dialog(window(), app(), [this, on_save](Dialog dialog, Window&, App&) {
                return std::move(dialog)
                    .title("Rename")
                    .width(Pixels{300})
                    .child(AnyElement(text("New name")))
                    .cancel("Cancel")
                    .confirm("Save", on_save)
                    .on_close([this](Window&, App&) { ++closes; });
            });
        redraw_if_asked();
        return id;
    }

    const FocusHandle page_focus = FocusHandle::create();
    // Not reset by open: a test that opens several dialogs sets it to 0 itself.
    int closes = 0;
};

TEST_F(DialogTest, ShowsTitleContentAndButtonsOverThePage) {
    EXPECT_FALSE(has_open_dialog(window(), app()));
    open();
    EXPECT_TRUE(has_open_dialog(window(), app()));
    EXPECT_EQ(painted_text(), "Rename|New name|Cancel|Save");
}

// Every way of closing runs on_close once, and gives the keyboard back to the page.
TEST_F(DialogTest, EveryWayOfClosingRunsOnCloseOnce) {
    struct Case {
        const char* how;
        // Does the whole closing, redraw included where one is needed, so that the loop below only
        // has to check the outcome.
        std::function<void()> close;
    };
    const std::vector<Case> cases{
        {"escape", [this] { press("escape"); }},
        {"cancel button", [this] { click_text("Cancel"); }},
        {"save button", [this] { click_text("Save"); }},
        {"enter", [this] { press("enter"); }},
        {"overlay",
         [this] {
             // The corner is clear of the 300-pixel dialog and over the page's own box, so the
             // overlay must take the press before the page does.
             click_and_redraw({3, 3});
         }},
        {"close button",
         [this] {
             // The close button has no text to click, so it is found by its icon, the first
             // SvgPrimitive in the scene; the other buttons here show text only.
             for (const auto& primitive : window().scene().primitives) {
                 if (const auto* icon = std::get_if<SvgPrimitive>(&primitive)) {
                     // The click redraws and may replace the scene being walked, so the loop is
                     // left at once.
                     click_and_redraw({icon->bounds.left() + 4, icon->bounds.top() + 4});
                     return;
                 }
             }
             ADD_FAILURE() << "no close button";
         }},
        {"code", [this] { close_dialog(window(), app()); }},
    };
    for (const Case& c : cases) {
        // The cases share one fixture. Exactly one run is expected, so a path that closed both
        // through the button and through the dialog would show up as 2.
        closes = 0;
        open();
        c.close();
        EXPECT_EQ(closes, 1) << c.how;
        EXPECT_FALSE(has_open_dialog(window(), app())) << c.how;
        EXPECT_TRUE(page_focus.is_focused(window().focus())) << c.how;
    }
}

TEST_F(DialogTest, PressesInsideTheDialogKeepItOpen) {
    // Plain text in the dialog handles no press, so these would close it if they fell through to
    // the overlay.
    open();
    click_text("New name");
    click_text("Rename");
    EXPECT_TRUE(has_open_dialog(window(), app()));
    EXPECT_EQ(closes, 0);
}

TEST_F(DialogTest, ConfirmThatAsksToStayKeepsTheDialogOpen) {
    int attempts = 0;
    // The handler's answer decides: 1 > 1 is false and the dialog stays, 2 > 1 is true and it
    // closes.
    open([&](Window&, App&) { return ++attempts > 1; });
    press("enter");
    EXPECT_EQ(attempts, 1);
    EXPECT_TRUE(has_open_dialog(window(), app()));
    EXPECT_EQ(closes, 0);
    click_text("Save");
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(has_open_dialog(window(), app()));
    EXPECT_EQ(closes, 1);
}

TEST_F(DialogTest, TabMovesRoundTheButtonsAndEnterClicksTheFocusedOne) {
    int saves = 0;
    // This handler lets the dialog close, so a wrong Enter on Save would also give one close; only
    // saves tells the two apart.
    open([&](Window&, App&) { return ++saves > 0; });
    // From Save, which a dialog without controls of its own opens on: the close button, Cancel,
    // Save, and back to Cancel.
    press("tab");
    press("tab");
    press("tab");
    press("shift-tab");
    // On Cancel: Enter clicks it, not Save.
    press("enter");
    EXPECT_EQ(saves, 0);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(has_open_dialog(window(), app()));
}

TEST_F(DialogTest, TabGoesRoundTheContentThenTheFooterAndCloseButtonsWithoutLeaving) {
    const auto name = app().new_entity<InputState>([](Context<InputState>& cx) {
        InputState made;
        made.set_text("Draft", cx);
        return made;
    });
    // Made outside the builder, so that the same handles are tracked each time it runs and their
    // ids can be compared later.
    const FocusHandle every = FocusHandle::create();
    const FocusHandle later = FocusHandle::create();
    // The slot carries the focus handles of the buttons that the dialog makes itself. It is empty
    // until the builder has run.
    std::optional<DialogSlot> slot;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        slot = dialog.slot();
        return std::move(dialog)
            .title("Name Take")
            .child(AnyElement(Input(name)))
            .child(AnyElement(Checkbox("every")
                                  .label("Every take")
                                  .track_focus(every)
                                  .on_click([](bool, Window&, App&) {})))
            // Disabled: it takes no keyboard.
            .child(AnyElement(Button("later").label("Later").disabled(true).track_focus(later)))
            .cancel("Cancel")
            .confirm("Save", nullptr);
    });
    redraw_if_asked();
    // The expected order: the content's controls as they were added, then Cancel, Save and the
    // close button. The disabled button's handle is left out, so landing on it fails the test.
    const std::vector<FocusId> round{name.read(app()).focus_handle().id(), every.id(),
                                     slot->cancel_focus.id(), slot->confirm_focus.id(),
                                     slot->close_focus.id()};
    const size_t count = round.size();

    redraw_if_asked();
    EXPECT_EQ(window().focus().focused(), round.front()) << "the dialog opens on its first control";
    press("shift-tab");
    EXPECT_EQ(window().focus().focused(), round.back()) << "from the first, back to the last";
    // Starts from the last control, so the first tab lands on round[0]. Two full rounds make 10
    // tabs; the sixth (step 5) must wrap to round[5 % 5], not go out to the page.
    for (size_t step = 0; step < 2 * count; ++step) {
        press("tab");
        EXPECT_EQ(window().focus().focused(), round[step % count]) << "tab " << step;
    }
    // The tabs ended on the last control again. Adding count before taking 1 keeps the unsigned
    // index from going below zero: from 0 it gives (0 + 5 - 1) % 5 = 4.
    for (size_t step = 0, at = count - 1; step < 2 * count; ++step) {
        at = (at + count - 1) % count;
        press("shift-tab");
        EXPECT_EQ(window().focus().focused(), round[at]) << "shift-tab " << step;
    }
    EXPECT_EQ(name.read(app()).text(), "Draft") << "tab types nothing into the field";

    // Ten steps back end on the last control, so one tab returns to the input, and escape is then
    // pressed from inside a text field.
    press("tab");
    ASSERT_EQ(window().focus().focused(), round.front());
    press("escape");
    EXPECT_FALSE(has_open_dialog(window(), app()));
    EXPECT_TRUE(page_focus.is_focused(window().focus())) << "the keyboard goes back to the page";
}

// A control that goes while it holds the keyboard, or a keyboard taken from everything, leaves
// the dialog's keys working.
TEST_F(DialogTest, AKeyboardThatIsNowhereComesBackToTheDialog) {
    const FocusHandle more = FocusHandle::create();
    bool more_shown = true;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        // Sets up dialog in place and drops the returned reference, since the child is added only
        // under a condition; the dialog is returned at the end.
        std::move(dialog).title("Details").on_close([this](Window&, App&) { ++closes; });
        if (more_shown) {
            std::move(dialog).child(AnyElement(
                Button("more").label("More").track_focus(more).on_click([&](Window& w, App&) {
                    // The next frame runs the builder without the button, so the focused handle is
                    // no longer in the window.
                    more_shown = false;
                    w.refresh();
                })));
        }
        return dialog;
    });
    redraw_if_asked();
    ASSERT_TRUE(more.is_focused(window().focus())) << "the dialog opens on its only control";
    // The dialog has no confirm button, so Enter can only click the focused More.
    press("enter");
    ASSERT_FALSE(text_at("More").has_value());
    press("escape");
    EXPECT_EQ(closes, 1) << "escape once the focused control went";

    closes = 0;
    open_dialog(window(), app(), [this](Dialog dialog, Window&, App&) {
        return std::move(dialog).title("Details").on_close([this](Window&, App&) { ++closes; });
    });
    redraw_if_asked();
    window().focus().blur();
    // Makes sure that redraw_if_asked has a frame to draw, in which the dialog can find that
    // nothing holds the keyboard.
    window().refresh();
    redraw_if_asked();
    press("escape");
    EXPECT_EQ(closes, 1) << "escape once nothing held the keyboard";
}

TEST_F(DialogTest, OverlayThatIsNotClosableIgnoresPresses) {
    open_dialog(window(), app(), [this](Dialog dialog, Window&, App&) {
        return std::move(dialog).title("Busy").overlay_closable(false).on_close(
            [this](Window&, App&) { ++closes; });
    });
    redraw_if_asked();
    click_and_redraw({3, 3});
    EXPECT_TRUE(has_open_dialog(window(), app()));
    // The setting covers presses on the overlay only; escape still closes.
    press("escape");
    EXPECT_EQ(closes, 1);
}

TEST_F(DialogTest, ClosingTheTopDialogLeavesTheOneBeneath) {
    int beneath_closed = 0;
    open_dialog(window(), app(), [&](Dialog dialog, Window&, App&) {
        return std::move(dialog).title("Beneath").on_close(
            [&](Window&, App&) { ++beneath_closed; });
    });
    // Opened second, so it is on top. Its closing goes to closes, and that of the lower one to
    // beneath_closed.
    open();
    press("escape");
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(beneath_closed, 0);
    EXPECT_TRUE(has_open_dialog(window(), app()));
    EXPECT_EQ(painted_text(), "Beneath");
}

TEST_F(DialogTest, DialogClosedBeforeItsFirstFrameStillRunsOnClose) {
    const DialogId id = open_dialog(window(), app(), [this](Dialog dialog, Window&, App&) {
        return std::move(dialog).on_close([this](Window&, App&) { ++closes; });
    });
    // No frame was drawn in between, yet on_close is known only from the builder, so the builder
    // must have run by now. The second call finds the id gone and must do nothing.
    close_dialog(id, window(), app());
    close_dialog(id, window(), app());
    EXPECT_EQ(closes, 1);
}

}  // namespace
}  // namespace ui::testing
