#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/input/keymap.h"
#include "ui/kit/button.h"
#include "ui/kit/context_menu.h"
#include "ui/kit/dropdown_menu.h"
#include "ui/kit/popover.h"
#include "ui/kit/popup_menu.h"

namespace ui::testing {
namespace {

struct Paste : ActionOf<Paste> {
    static constexpr std::string_view kName = "kit_test::Paste";
    bool operator==(const Paste&) const = default;
};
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
        editor.focus(window().focus());
        window().draw();
    }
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

    const FocusHandle editor = FocusHandle::create();
    std::vector<std::string> heard;
};

TEST_F(ContextMenuTest, RightPressOpensTheMenuWithTheBindingsOfItsActionContext) {
    EXPECT_EQ(painted_text(), "");
    open_menu();
    EXPECT_EQ(painted_text(), "Paste|Ctrl+V|Add Take|Select All");
    const auto paste = text_at("Paste");
    ASSERT_TRUE(paste.has_value());
    // At the pointer.
    EXPECT_GT(paste->x, 100);
    EXPECT_LT(paste->x, 130);
}

TEST_F(ContextMenuTest, ArrowsSkipSeparatorsAndDisabledEntriesRoundAndEnterDispatches) {
    open_menu();
    press("down");  // Paste
    press("down");  // Select All, past the disabled entry and the separator
    press("down");  // round to Paste
    press("up");    // back round to Select All
    press("enter");
    EXPECT_EQ(heard, (std::vector<std::string>{"select all"}));
    EXPECT_EQ(painted_text(), "");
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
    EXPECT_EQ(painted_text(), "Paste|Ctrl+V|Add Take|Select All");
}

TEST_F(ContextMenuTest, EscapeAndPressesOutsideCloseTheMenuAndGiveTheKeyboardBack) {
    for (const char* how : {"escape", "outside"}) {
        open_menu();
        ASSERT_FALSE(editor.is_focused(window().focus())) << "the open menu holds the keyboard";
        if (std::string_view(how) == "escape") {
            press("escape");
        } else {
            click_and_redraw({390, 290});
        }
        EXPECT_EQ(painted_text(), "") << how;
        EXPECT_TRUE(editor.is_focused(window().focus())) << how;
        EXPECT_TRUE(heard.empty()) << how;
    }
}

TEST_F(MenuTest, DropdownOpensBelowItsTriggerAndRunsTheChosenHandler) {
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
    EXPECT_GT(text_at("New")->y, text_at("File")->y + 20);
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
    click_text("Info");
    click_text("Info");
    EXPECT_EQ(painted_text(), "Info");
}

}  // namespace
}  // namespace ui::testing
