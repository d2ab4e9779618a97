/*
 * Tests popup menus and the things that open them: context menus, dropdowns, popovers and
 * submenus. Menus are made by builder callbacks that chain entries onto a PopupMenu passed by
 * value; an entry carries either an action, sent to the focused context, or a plain handler. The
 * fixtures draw the opener in their constructors and record what ran in a vector. Tests send
 * pointer and key input, then compare the painted text, the focus and that record, so a menu that
 * closes without running anything is told apart from one that ran the wrong entry.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/input/keymap.h"
#include "ui/kit/button.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dropdown_menu.h"
#include "ui/kit/icons.h"
#include "ui/kit/popover.h"
#include "ui/kit/popup_menu.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Bound to ctrl-v in ContextMenuTest, so its menu entry shows a shortcut as well as its label.
struct Paste : ActionOf<Paste> {
    static constexpr std::string_view kName = "kit_test::Paste";
    bool operator==(const Paste&) const = default;
};
// Left without a key binding, so its entry must paint the label alone.
struct SelectAll : ActionOf<SelectAll> {
    static constexpr std::string_view kName = "kit_test::SelectAll";
    bool operator==(const SelectAll&) const = default;
};

// Items as the menu keeps them: labels, "-" for a separator, "(label)" for a disabled entry.
std::vector<std::string> shape(const PopupMenu& menu) {
    std::vector<std::string> shown;
    for (const auto& item : menu.items()) {
        switch (item.kind) {
            case PopupMenu::Item::Kind::separator:
                shown.push_back("-");
                break;
            case PopupMenu::Item::Kind::disabled:
                shown.push_back("(" + item.label + ")");
                break;
            case PopupMenu::Item::Kind::entry:
                shown.push_back(item.label);
                break;
            // A submenu is written as its label followed by " >".
            case PopupMenu::Item::Kind::submenu:
                shown.push_back(item.label + " >");
                break;
        }
    }
    return shown;
}

using MenuTest = KitTest;

TEST_F(MenuTest, SeparatorsAreDroppedAtTheTopAndAfterAnotherSeparator) {
    struct Case {
        std::string script;  // s: separator, e: entry, d: disabled entry
        std::vector<std::string> expected;
    };
    // Traced for "essd": e0 is added, the first separator is kept, the second is dropped because
    // it follows one, and d1 comes last. A separator at the end stays in the list, as "ses" shows:
    // its first is dropped and its last is kept.
    const std::vector<Case> cases{
        {"", {}},
        {"ss", {}},
        {"ses", {"e0", "-"}},
        {"essd", {"e0", "-", "(d1)"}},
        {"esesse", {"e0", "-", "e1", "-", "e2"}},
    };
    for (const Case& c : cases) {
        auto menu = PopupMenu::make(window(), app(), [&](PopupMenu built, Window&, App&) {
            int label = 0;
            for (char step : c.script) {
                const std::string name = std::string(1, step) + std::to_string(label);
                if (step == 's') std::move(built).separator();
                if (step == 'e') std::move(built).entry(name, Paste{});
                if (step == 'd') std::move(built).disabled_entry(name);
                // Separators do not use up a number, so the labels of "esesse" run e0, e1, e2
                // whichever separators are dropped.
                label += step != 's';
            }
            return built;
        });
        EXPECT_EQ(shape(menu.read(app())), c.expected) << c.script;
    }
}

class ContextMenuTest : public KitTest {
protected:
    ContextMenuTest() {
        // The binding holds only within the key context "Penloft", which the drawn editor sets on
        // itself. The shortcut can therefore be found only by looking it up from the editor.
        app().bind_keys({*KeyBinding::make("ctrl-v", std::make_unique<Paste>(), "Penloft")});
        draw([this](Window&, App&) {
            return AnyElement(
                ContextMenu(
                    "editor",
                    AnyElement(div()
                                   .size_full()
                                   .track_focus(editor)
                                   .key_context(KeyContext("Penloft"))
                                   .on_action<Paste>([this](const Paste&, Window&, App&) {
                                       heard.push_back("paste");
                                   })
                                   .on_action<SelectAll>([this](const SelectAll&, Window&, App&) {
                                       heard.push_back("select all");
                                   })),
                    [this](PopupMenu menu, Window&, App&) {
                        // Naming the editor as the action context gives the menu a place to look
                        // up shortcuts and send actions while the menu itself holds the keyboard.
                        // The leading separator and the doubled one are there to be dropped.
                        return std::move(menu)
                            .action_context(editor)
                            .separator()
                            .entry("Paste", Paste{})
                            .disabled_entry("Add Take")
                            .separator()
                            .separator()
                            .entry("Select All", SelectAll{});
                    })
                    .size_full());
        });
        // The editor takes the focus once it has been drawn with this handle, and the second draw
        // gives a frame that knows of it. Tests rely on this start when they check that the focus
        // comes back.
        editor.focus(window().focus());
        window().draw();
    }
    // Presses and releases the right button at one point, then redraws so that the menu is painted
    // when this returns. The tests that use it count on the menu's left edge being near x = 100.
    void open_menu() {
        send(MouseDown{.button = MouseButton::right,
                       .position = {100, 100},
                       .modifiers = {},
                       .click_count = 1});
        send(MouseUp{.button = MouseButton::right,
                     .position = {100, 100},
                     .modifiers = {},
                     .click_count = 1});
        redraw_if_asked();
    }

    // Initialised before the constructor body runs, so the element tree, the menu and the focus
    // call there share this one handle.
    const FocusHandle editor = FocusHandle::create();
    std::vector<std::string> heard;
};

TEST_F(ContextMenuTest, RightPressOpensTheMenuWithTheBindingsOfItsActionContext) {
    EXPECT_EQ(painted_text(), "");
    open_menu();
    EXPECT_EQ(painted_text(), "Paste|Ctrl+V|Add Take|Select All");
    // The position is checked for a value first, since reading an empty optional would be
    // undefined.
    const auto paste = text_at("Paste");
    ASSERT_TRUE(paste.has_value());
    // At the pointer.
    EXPECT_GT(paste->x, 100);
    // Between 100 and 130 leaves room for the menu's own padding and the space before the label.
    EXPECT_LT(paste->x, 130);
}

TEST_F(ContextMenuTest, ArrowsSkipSeparatorsAndDisabledEntriesRoundAndEnterDispatches) {
    open_menu();
    press("down");  // Paste
    press("down");  // Select All, past the disabled entry and the separator
    press("down");  // round to Paste
    press("up");    // back round to Select All
    press("enter");
    // One entry shows that the arrow keys only moved the highlight and that enter sent the action
    // once.
    EXPECT_EQ(heard, (std::vector<std::string>{"select all"}));
    EXPECT_EQ(painted_text(), "");
    // Sending the action also closes the menu and hands the focus back to the editor.
    EXPECT_TRUE(editor.is_focused(window().focus()));
}

TEST_F(ContextMenuTest, ClickingAnEntryDispatchesItsActionToTheContext) {
    open_menu();
    click_text("Paste");
    EXPECT_EQ(heard, (std::vector<std::string>{"paste"}));
    EXPECT_EQ(painted_text(), "");
}

TEST_F(ContextMenuTest, DisabledEntriesAreInert) {
    open_menu();
    click_text("Add Take");
    EXPECT_TRUE(heard.empty());
    // A click on a disabled entry must neither run anything nor close the menu.
    EXPECT_EQ(painted_text(), "Paste|Ctrl+V|Add Take|Select All");
}

TEST_F(ContextMenuTest, EscapeAndPressesOutsideCloseTheMenuAndGiveTheKeyboardBack) {
    // The second pass opens the menu again in the same window, so it also shows that closing by
    // escape leaves the menu able to open.
    for (const char* how : {"escape", "outside"}) {
        open_menu();
        ASSERT_FALSE(editor.is_focused(window().focus())) << "the open menu holds the keyboard";
        if (std::string_view(how) == "escape") {
            press("escape");
        } else {
            // Near the bottom right corner of the 400 x 300 window, well away from a small menu
            // opened at (100, 100).
            click_and_redraw({390, 290});
        }
        EXPECT_EQ(painted_text(), "") << how;
        EXPECT_TRUE(editor.is_focused(window().focus())) << how;
        EXPECT_TRUE(heard.empty()) << how;
    }
}

TEST_F(MenuTest, DropdownOpensBelowItsTriggerAndRunsTheChosenHandler) {
    // The entry handlers hold a reference to this local, so they may run only while the test body
    // does.
    std::vector<std::string> chosen;
    draw([&](Window&, App&) {
        return AnyElement(
            div()
                .p(Pixels{20})
                .child(DropdownMenu(
                    "file", AnyElement(Button("file-button").label("File")),
                    [&](PopupMenu menu, Window&, App&) {
                        return std::move(menu)
                            .entry("New", [&](Window&, App&) { chosen.push_back("new"); })
                            .entry("Open", [&](Window&, App&) { chosen.push_back("open"); });
                    })));
    });
    click_text("File");
    EXPECT_EQ(painted_text(), "File|New|Open");
    // The gap of more than 20 pixels puts the first entry under the button rather than over it.
    EXPECT_GT(text_at("New")->y, text_at("File")->y + 20);
    // With nothing highlighted after a click, the first down lands on New and the second on Open.
    press("down");
    press("down");
    press("enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"open"}));
    EXPECT_EQ(painted_text(), "File");
}

TEST_F(MenuTest, PopoverOpensOnClickAndClosesOnEscapeOrASecondClick) {
    draw([](Window&, App&) {
        return AnyElement(div().child(
            Popover("info", AnyElement(Button("info-button").label("Info")),
                    [](Window&, App&) { return AnyElement(div().child(text("Details"))); })));
    });
    click_text("Info");
    EXPECT_EQ(painted_text(), "Info|Details");
    press("escape");
    EXPECT_EQ(painted_text(), "Info");
    // The popover is closed here, so the first click opens it and the second closes it.
    click_text("Info");
    click_text("Info");
    EXPECT_EQ(painted_text(), "Info");
}

// Draws a dropdown whose menu has a ticked entry, an unticked one, a submenu and a plain one,
// which covers the kinds of row the tests compare. Handlers at both levels write to the same
// record.
class SubmenuTest : public KitTest {
protected:
    SubmenuTest() {
        draw([this](Window&, App&) {
            return AnyElement(div().p(Pixels{20}).child(DropdownMenu(
                "file", AnyElement(Button("file-button").label("File")),
                [this](PopupMenu menu, Window&, App&) {
                    // checked() applies to the entry added just before it, so New is on and Wrap
                    // is off. Quit never gets the call and so has no checked state at all, which
                    // differs from being off.
                    return std::move(menu)
                        .entry("New", [this](Window&, App&) { chosen.push_back("new"); })
                        .checked(true)
                        .entry("Wrap", [this](Window&, App&) { chosen.push_back("wrap"); })
                        .checked(false)
                        .submenu("Recent",
                                 [this](PopupMenu recent, Window&, App&) {
                                     return std::move(recent)
                                         .entry("a.txt",
                                                [this](Window&, App&) { chosen.push_back("a"); })
                                         .entry("b.txt",
                                                [this](Window&, App&) { chosen.push_back("b"); });
                                 })
                        .entry("Quit", [this](Window&, App&) { chosen.push_back("quit"); });
                })));
        });
    }
    // A fatal assertion in a helper ends only the helper, so a test goes on after a failure here.
    void open() {
        click_text("File");
        ASSERT_EQ(painted_text(), "File|New|Wrap|Recent|Quit");
    }

    // Grows over a whole test and is not cleared between passes, which is why a looping test looks
    // at the last element only.
    std::vector<std::string> chosen;
};

TEST_F(SubmenuTest, RightOpensTheSubmenuBesideItsEntryAndChoosingClosesEveryMenu) {
    open();
    // Three presses go through New and Wrap to Recent.
    press("down");
    press("down");
    press("down");  // Recent
    press("right");
    EXPECT_EQ(painted_text(), "File|New|Wrap|Recent|Quit|a.txt|b.txt");
    const Point recent = *text_at("Recent");
    const Point first = *text_at("a.txt");
    // Level within one pixel, so the submenu's first row lines up with the row that opened it.
    EXPECT_NEAR(first.y, recent.y, 1) << "level with its entry";
    EXPECT_GT(first.x, recent.x + 150) << "beside the menu";
    press("down");  // from a.txt, highlighted on opening, to b.txt
    press("enter");
    EXPECT_EQ(chosen, (std::vector<std::string>{"b"}));
    // Only the button's text is left: choosing in the submenu closed its parent as well.
    EXPECT_EQ(painted_text(), "File");
}

TEST_F(SubmenuTest, LeftAndEscapeCloseOnlyTheSubmenu) {
    for (const char* key : {"left", "escape"}) {
        open();
        // Up with nothing highlighted starts from the end, so two presses reach Recent sooner than
        // three downs.
        press("up");  // round to Quit
        press("up");  // Recent
        // Enter on a submenu's entry opens it, as right does, and closes nothing.
        press("enter");
        ASSERT_EQ(painted_text(), "File|New|Wrap|Recent|Quit|a.txt|b.txt") << key;
        press(key);
        EXPECT_EQ(painted_text(), "File|New|Wrap|Recent|Quit") << key;
        // Had the keyboard stayed with the closed submenu, or the highlight been lost, these two
        // keys would not choose Quit.
        press("down");  // the menu has the keyboard back: Recent to Quit
        press("enter");
        EXPECT_EQ(chosen.back(), "quit") << key;
    }
}

TEST_F(SubmenuTest, PointingAtTheEntryOpensTheSubmenuAndAnotherEntryClosesIt) {
    open();
    // Pointing is enough here; no button is pressed until an entry of the submenu is chosen.
    move_to(*text_at("Recent"));
    redraw_if_asked();
    EXPECT_EQ(painted_text(), "File|New|Wrap|Recent|Quit|a.txt|b.txt");
    click_text("a.txt");
    EXPECT_EQ(chosen, (std::vector<std::string>{"a"}));
    EXPECT_EQ(painted_text(), "File");

    // Choosing a.txt closed both menus, so the second half has to open the dropdown afresh.
    open();
    move_to(*text_at("Recent"));
    redraw_if_asked();
    // Moving to a sibling closes the submenu and leaves the parent menu open, as the text below
    // shows.
    move_to(*text_at("Quit"));
    redraw_if_asked();
    EXPECT_EQ(painted_text(), "File|New|Wrap|Recent|Quit");
}

TEST_F(SubmenuTest, AssistiveTechnologySeesTheTicksAndTheSubmenuNamedByItsEntry) {
    open();
    // Only entries given a checked state report on or off; Recent reports that it is closed, and
    // Quit reports nothing more than its name.
    EXPECT_EQ(accessible_items(AccessRole::menu, "", AccessRole::menu_item),
              "New=on Wrap=off Recent- Quit");
    press("up");
    press("up");  // Recent
    press("right");
    EXPECT_EQ(accessible_items(AccessRole::menu, "", AccessRole::menu_item),
              "New=on Wrap=off Recent+* Quit")
        << "the submenu is drawn over the window, not inside its entry";
    // The submenu is a menu of its own, found by the label of its entry, and its first entry is
    // already highlighted.
    EXPECT_EQ(accessible_items(AccessRole::menu, "Recent", AccessRole::menu_item),
              "a.txt* b.txt");
}

TEST_F(SubmenuTest, CheckedEntriesShowATickAndTheOthersKeepItsRoom) {
    open();
    // A painted icon has no text to look for, so the tick is recognised by the source it is drawn
    // from.
    const auto tick = icon_source(asset_path(IconName::Check));
    std::vector<float> ticks;
    // Walks the painted scene and keeps the top edge of each tick found, so the count and the row
    // can both be checked.
    for (const auto& primitive : window().scene().primitives) {
        if (const auto* svg = std::get_if<SvgPrimitive>(&primitive); svg && svg->source == tick)
            ticks.push_back(svg->bounds.top());
    }
    // Fatal, because the next check reads the first element. Wrap is unticked and must paint no
    // icon.
    ASSERT_EQ(ticks.size(), 1u) << "only New is checked";
    // Allows the icon's top edge to be 2 to 14 pixels above the y that text_at gives for the
    // label.
    EXPECT_NEAR(ticks[0], text_at("New")->y - 8, 6) << "on New's row";
    EXPECT_NEAR(text_at("New")->x, text_at("Wrap")->x, 0.5f) << "labels line up past the tick";
    // Quit has no checked state, yet its label starts in the same column as the ticked one.
    EXPECT_NEAR(text_at("New")->x, text_at("Quit")->x, 0.5f);
}

}  // namespace
}  // namespace ui::testing
