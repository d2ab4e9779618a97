/*
 * Drives a menu bar of three titles through a real window, checking what is painted, what
 * accessibility reports and which entries run. The fixture draws the bar once in its constructor,
 * and each test then clicks, points or presses keys, asking for a redraw before it reads the
 * result of pointing. Chosen entries append their label to one shared list, so a test can tell
 * both that an entry ran and in what order.
 */
#include "ui/kit/menu_bar.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

class MenuBarTest : public KitTest {
protected:
    MenuBarTest() {
        // Both lambdas hold the labels by value, because the builders run when a menu opens, long
        // after the argument list is gone.
        auto entries = [this](std::vector<std::string> labels) {
            return [this, labels](PopupMenu menu, Window&, App&) {
                for (const auto& label : labels) {
                    std::move(menu).entry(label,
                                          [this, label](Window&, App&) { chosen.push_back(label); });
                }
                return menu;
            };
        };
        draw([this, entries](Window&, App&) {
            return AnyElement(div().flex_row().p(Pixels{10}).child(
                MenuBar("bar")
                    .menu("File", entries({"New", "Open"}))
                    .menu("Edit", entries({"Undo"}))
                    .menu("View", entries({"Zoom"}))));
        });
    }

    std::vector<std::string> chosen;
};

TEST_F(MenuBarTest, APressOpensATitlesMenuBelowItAndASecondPressClosesIt) {
    EXPECT_EQ(painted_text(), "File|Edit|View");
    click_text("File");
    EXPECT_EQ(painted_text(), "File|Edit|View|New|Open");
    EXPECT_GT(text_at("New")->y, text_at("File")->y + 20);
    click_text("File");
    EXPECT_EQ(painted_text(), "File|Edit|View");
}

TEST_F(MenuBarTest, PointingAtAnotherTitleWhileAMenuIsOpenOpensItsMenu) {
    move_to(*text_at("Edit"));
    redraw_if_asked();
    EXPECT_EQ(painted_text(), "File|Edit|View") << "nothing opens on pointing alone";
    // As a pointer goes: over File, pressed there, then over to Edit.
    move_to(*text_at("File"));
    click_text("File");
    move_to(*text_at("Edit"));
    redraw_if_asked();
    EXPECT_EQ(painted_text(), "File|Edit|View|Undo");
    click_text("Undo");
    EXPECT_EQ(chosen, (std::vector<std::string>{"Undo"}));
    EXPECT_EQ(painted_text(), "File|Edit|View");
}

TEST_F(MenuBarTest, AssistiveTechnologySeesTheTitlesAndTheOpenMenuNamedByItsTitle) {
    EXPECT_EQ(accessible_items(AccessRole::menu_bar, "", AccessRole::menu_item),
              "File- Edit- View-");
    click_text("Edit");
    EXPECT_EQ(accessible_items(AccessRole::menu_bar, "", AccessRole::menu_item),
              "File- Edit+* View-");
    EXPECT_EQ(accessible_items(AccessRole::menu, "Edit", AccessRole::menu_item), "Undo");
    // Right moves from Edit to View while a menu is open, and a menu reached by key starts with
    // its first entry highlighted, unlike Edit's after the click.
    press("right");
    EXPECT_EQ(accessible_items(AccessRole::menu, "View", AccessRole::menu_item), "Zoom*");
    EXPECT_EQ(accessible_items(AccessRole::menu, "Edit", AccessRole::menu_item), "?");
}

TEST_F(MenuBarTest, LeftAndRightMoveRoundTheTitles) {
    click_text("File");
    struct Step {
        const char* key;
        const char* shown;
    };
    // Each step starts where the last one ended: File to Edit, to View, round to File, then left
    // round to View again.
    for (const Step& step : {Step{"right", "Undo"}, Step{"right", "Zoom"}, Step{"right", "New|Open"},
                             Step{"left", "Zoom"}}) {
        press(step.key);
        EXPECT_EQ(painted_text(), std::string("File|Edit|View|") + step.shown) << step.key;
    }
    press("enter");  // the first entry is highlighted when moved to
    EXPECT_EQ(chosen, (std::vector<std::string>{"Zoom"}));
}

}  // namespace
}  // namespace ui::testing
