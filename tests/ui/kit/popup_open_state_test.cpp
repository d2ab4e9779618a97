// Popovers and dropdown menus as an owner drives them: a row of menus, each a popover over a menu
// the owner keeps, open while the owner's index names it, as a title bar's menu bar uses them.

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/kit/button.h"
#include "ui/kit/dropdown_menu.h"
#include "ui/kit/popover.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/theme.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Gives the tests two logs that popup callbacks append to, so a test can check which events came
// and in what order by comparing a whole vector.
class PopupOpenStateTest : public KitTest {
protected:
    // Whether the last frame drew the button labelled `label` in the selected colour.
    bool drawn_selected(std::string_view label) const {
        // Works on the last painted scene, so a state change has to be redrawn before this can see
        // it. A label that is not on screen counts as not selected, which is why the tests also
        // compare the painted text.
        const auto at = text_at(label);
        if (!at) return false;
        const Hsla selected = theme(*app_).colors.secondary_hover_background;
        for (const Quad& quad : quads(app_->find_window(id_)->scene())) {
            if (quad.bounds.contains(*at) && quad.background == selected) return true;
        }
        return false;
    }

    // Reports from on_open_change in order of arrival: "0 opened" with the menu's index in the
    // row, plain "opened" for the dropdown.
    std::vector<std::string> heard;
    std::vector<std::string> chosen;
};

// Plays the owner of the menu row. open_menu decides what is open: a frame passes `open_menu == n`
// to popover n, and the popover reports back through on_open_change, which clears the index when
// that menu closes. Moving the pointer onto another entry changes the index too, so opening and
// closing both run through this one value.
class MenuRowTest : public PopupOpenStateTest {
protected:
    MenuRowTest() {
        // The order fixes the indexes: menus[0] is File and menus[1] is Edit, which the choice of
        // trigger label in the draw callback relies on.
        for (std::string name : {"File", "Edit"}) {
            menus.push_back(PopupMenu::make_closed(
                window(), app(), [this, name](PopupMenu menu, Window&, App&) {
                    // The entry handlers run long after this loop iteration has ended, so they
                    // hold their own copy of `name`.
                    return std::move(menu)
                        .entry(name + " One",
                               [this, name](Window&, App&) { chosen.push_back(name + " One"); })
                        .entry(name + " Two",
                               [this, name](Window&, App&) { chosen.push_back(name + " Two"); });
                }));
        }
        // The callback reads open_menu, row_shown and menus when a frame is built, so a test
        // changes what is shown by setting a member and asking for a redraw.
        draw([this](Window&, App&) {
            Div row = div().flex_row().p(Pixels{20}).gap(Pixels{8});
            for (size_t n = 0; row_shown && n < menus.size(); ++n) {
                const std::string index = std::to_string(n);
                const std::string name = n == 0 ? "File" : "Edit";
                Div entry = div()
                                .id("menu-" + index)
                                .on_mouse_move([this, n](const MouseMove&, Window& w, App&) {
                                    // With no menu open, moving along the row opens nothing. Moves
                                    // within the entry that is already open stop here too, so they
                                    // ask for no needless redraw.
                                    if (!open_menu || open_menu == n) return;
                                    open_menu = n;
                                    w.refresh();
                                });
                std::move(row).child(std::move(entry).child(
                    Popover("menu-popover-" + index, Button("menu-trigger-" + index).label(name),
                            menus[n])
                        .hover_beneath()
                        .open(open_menu == n)
                        .on_open_change([this, n, index](bool open, Window& w, App&) {
                            // Logged before the index is looked at, so a report that arrives too
                            // late to matter still shows up in `heard`.
                            heard.push_back(index + (open ? " opened" : " closed"));
                            // When the index moves from 0 to 1, menu 0 reports its closing while
                            // open_menu is already 1. Without the comparison with n, that report
                            // would clear the index and shut menu 1.
                            if (!open && open_menu == n) {
                                open_menu.reset();
                                w.refresh();
                            }
                        })));
            }
            return AnyElement(std::move(row));
        });
    }
    // Changes the index from the owner's side; nullopt closes whatever is open. Assigning a plain
    // member does not mark the window for redrawing, so the refresh has to come before
    // redraw_if_asked.
    void set_open_menu(std::optional<size_t> index) {
        open_menu = index;
        window().refresh();
        redraw_if_asked();
    }

    // Held by the fixture across frames, so a popover is rebuilt over the same menu and a test can
    // still read a menu whose popover is gone.
    std::vector<Entity<PopupMenu>> menus;
    std::optional<size_t> open_menu;
    // When false, the loop adds no entries and the next frame has no popovers at all, open or
    // closed.
    bool row_shown = true;
};

TEST_F(MenuRowTest, TheOwnersIndexOpensThatMenuWhichTakesTheKeyboardAndClosesOnAChoice) {
    EXPECT_EQ(window().focus().focused(), std::nullopt) << "a kept menu takes no keyboard";
    EXPECT_EQ(painted_text(), "File|Edit");
    set_open_menu(0);
    EXPECT_EQ(painted_text(), "File|Edit|File One|File Two");
    EXPECT_TRUE(drawn_selected("File"));
    EXPECT_FALSE(drawn_selected("Edit"));
    // A menu opens with no highlight: the first "down" lands on File One, the second on File Two,
    // and "enter" chooses that.
    press("down");
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"File Two"}));
    EXPECT_EQ(heard, (std::vector<std::string>{"0 opened", "0 closed"}));
    // Nothing in the test clears the index; the menu's own closing report did, through the
    // fixture's on_open_change.
    EXPECT_EQ(open_menu, std::nullopt);
    EXPECT_EQ(painted_text(), "File|Edit");
    EXPECT_FALSE(drawn_selected("File"));

    // The same menu shows again with nothing highlighted and the keyboard in it.
    set_open_menu(0);
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"File Two", "File One"}));
}

TEST_F(MenuRowTest, EscapeAPressOutsideAndTheTriggerCloseTheMenuAndTellTheOwner) {
    for (const std::string how : {"escape", "outside", "trigger"}) {
        // The fixture is shared by the three passes. The previous pass left open_menu empty, so
        // the next line is a real opening again and the log has to start empty.
        heard.clear();
        set_open_menu(1);
        ASSERT_EQ(painted_text(), "File|Edit|Edit One|Edit Two") << how;
        if (how == "escape") press("escape");
        // A point near the bottom right corner of the window, clear of both the row and the open
        // menu.
        if (how == "outside") click_and_redraw({390, 290});
        if (how == "trigger") click_text("Edit");
        EXPECT_EQ(heard, (std::vector<std::string>{"1 opened", "1 closed"})) << how;
        EXPECT_EQ(open_menu, std::nullopt) << how;
        EXPECT_EQ(painted_text(), "File|Edit") << how;
        // `chosen` is not cleared between passes, so this covers the earlier ways of closing as
        // well.
        EXPECT_TRUE(chosen.empty()) << how;
    }
}

TEST_F(MenuRowTest, SlidingThePointerAlongTheRowOpensEachMenuInTurnButAPressOnlyCloses) {
    set_open_menu(0);
    move_to(*text_at("Edit"));
    redraw_if_asked();
    EXPECT_EQ(open_menu, 1u);
    EXPECT_EQ(painted_text(), "File|Edit|Edit One|Edit Two");
    move_to(*text_at("File"));
    redraw_if_asked();
    EXPECT_EQ(open_menu, 0u);
    // Menu 0 is open at this point, so the press on Edit lands on the trigger of a closed menu
    // while another one is showing.
    click_text("Edit");
    EXPECT_EQ(open_menu, std::nullopt) << "the press closed the open menu and opened none";
    EXPECT_EQ(painted_text(), "File|Edit");
}

TEST_F(MenuRowTest, MovingTheOpenIndexClosesTheOldMenuWhoseLateReportLeavesTheNewOneOpen) {
    set_open_menu(0);
    set_open_menu(1);
    // set_open_menu has already drawn one frame with the new index; this draws another if closing
    // the old menu asked for it.
    redraw_if_asked();
    EXPECT_EQ(heard, (std::vector<std::string>{"0 opened", "0 closed", "1 opened"}));
    EXPECT_EQ(open_menu, 1u);
    EXPECT_EQ(painted_text(), "File|Edit|Edit One|Edit Two");
    EXPECT_TRUE(drawn_selected("Edit"));
    EXPECT_FALSE(drawn_selected("File"));
    // The keys reach the new menu: one "down" and "enter" choose its first entry, so the old
    // menu's closing did not take the keyboard away from it.
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"Edit One"}));
}

// A title bar shows its row of menus only while one is open, so closing from the owner's side
// drops the open popover from the frame.
TEST_F(MenuRowTest, APopoverNoLongerDrawnWhileOpenClosesAndGivesTheKeyboardBack) {
    // Stands in for whatever held the keyboard before the menu opened.
    const FocusHandle editor = FocusHandle::create();
    editor.focus(window().focus());
    set_open_menu(0);
    // The menu must have taken the keyboard first, or finding the editor focused at the end would
    // prove nothing.
    ASSERT_FALSE(editor.is_focused(window().focus()));
    // Set before the index is cleared so that a single redraw drops the row. The popover is then
    // never drawn with open set to false and has to close because it is missing from the frame.
    row_shown = false;
    set_open_menu(std::nullopt);
    // Runs the work still queued on the dispatcher before the results are checked.
    platform_.manual_dispatcher().run_until_idle();
    EXPECT_TRUE(editor.is_focused(window().focus()));
    EXPECT_EQ(heard, (std::vector<std::string>{"0 opened", "0 closed"}));
    EXPECT_TRUE(menus[0].read(app()).is_dismissed());
}

// Here no owner's index is involved: a click on the button opens the menu, and the owner just
// hears about it. Each pass draws the tree again and closes the menu in a different way.
TEST_F(PopupOpenStateTest, DropdownTellsItsOwnerAndShowsItsButtonSelectedWhileOpen) {
    for (const std::string how : {"escape", "choice", "outside"}) {
        heard.clear();
        draw([this](Window&, App&) {
            return AnyElement(div()
                                  .p(Pixels{20})
                                  .child(DropdownMenu("file", Button("file-button").label("File"),
                                                      [this](PopupMenu menu, Window&, App&) {
                                                          return std::move(menu).entry(
                                                              "New", [this](Window&, App&) {
                                                                  chosen.push_back("new");
                                                              });
                                                      })
                                             .on_open_change([this](bool open, Window&, App&) {
                                                 heard.push_back(open ? "opened" : "closed");
                                             })));
        });
        click_text("File");
        move_to({390, 290});  // off the trigger, which shows the same colour when hovered
        EXPECT_EQ(heard, (std::vector<std::string>{"opened"})) << how;
        EXPECT_TRUE(drawn_selected("File")) << how;
        if (how == "escape") press("escape");
        if (how == "choice") click_text("New");
        if (how == "outside") click_and_redraw({390, 290});
        EXPECT_EQ(heard, (std::vector<std::string>{"opened", "closed"})) << how;
        EXPECT_EQ(painted_text(), "File") << how;
        EXPECT_FALSE(drawn_selected("File")) << how;
    }
    // The log spans the three passes, so a single "new" shows that escape and the press outside
    // chose nothing.
    EXPECT_EQ(chosen, (std::vector<std::string>{"new"}));
}

}  // namespace
}  // namespace ui::testing
