/*
 * Covers the theme as a global of the app and what init() sets up around it. Colours can be
 * reached by dotted key or by field, and both lead to the same storage. init() may run repeatedly:
 * it fills in what is absent and leaves an existing theme and existing key bindings as they are.
 */
#include "ui/kit/theme.h"

#include <gtest/gtest.h>

#include "../element/element_fixture.h"
#include "ui/input/keymap.h"
#include "ui/kit/actions.h"
#include "ui/kit/init.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using ThemeTest = ElementTest;

TEST(ThemeColorsTest, KeysNameTheFieldsThemesAreCustomisedBy) {
    Theme theme = Theme::default_dark();
    for (const char* key :
         {"background", "popover.background", "foreground", "caret", "popover.foreground",
          "sidebar.foreground", "border", "input.border", "sidebar.border", "title_bar.border",
          "muted.foreground", "list.hover.background", "secondary.background", "sidebar.background",
          "title_bar.background", "accent.background"}) {
        EXPECT_NE(theme.colors.find(key), nullptr) << key;
    }
    // An unknown key yields null, so callers must check before writing through the pointer.
    EXPECT_EQ(theme.colors.find("no.such.colour"), nullptr);
    *theme.colors.find("popover.background") = rgb(0x123456);
    EXPECT_EQ(theme.colors.popover_background, rgb(0x123456));
}

TEST_F(ThemeTest, InitSetsTheLightThemeOnceAndKeepsOneAlreadySet) {
    app().set_global(Theme::default_dark());
    init(app());
    EXPECT_TRUE(theme(app()).is_dark());
    // With the global gone, init() has no theme to keep and installs the light one.
    app().remove_global<Theme>();
    init(app());
    EXPECT_EQ(theme(app()).mode, ThemeMode::light);
}

TEST_F(ThemeTest, SwitchingModeTakesTheDefaultColoursKeepsTheFontAndRedrawsWindows) {
    init(app());
    update_theme(app(), [](Theme& theme) {
        theme.font_family = "Serif Of Choice";
        theme.colors.background = rgb(0x010203);
    });
    draw([](Window&, App&) { return div(); });
    redraw_if_asked();
    // An ASSERT, because a frame still pending from the setup would make the check after the
    // switch pass without proving anything.
    ASSERT_FALSE(platform_window().frame_requested());

    EXPECT_TRUE(switch_theme_mode(app(), ThemeMode::dark));
    EXPECT_TRUE(platform_window().frame_requested());
    // The custom background 0x010203 is lost on a switch, while the font survives.
    EXPECT_EQ(theme(app()).colors.background, Theme::default_dark().colors.background);
    EXPECT_EQ(theme(app()).font_family, "Serif Of Choice");

    redraw_if_asked();
    // Asking for the mode already in use returns false and must not cost a frame.
    EXPECT_FALSE(switch_theme_mode(app(), ThemeMode::dark));
    EXPECT_FALSE(platform_window().frame_requested());
}

TEST_F(ThemeTest, InitBindsTheKitKeysInItsContexts) {
    init(app());
    const std::vector<KeyContext> list{KeyContext(kListContext)};
    const std::vector<KeyContext> dialog{KeyContext(kDialogContext)};
    const std::vector<KeyContext> elsewhere{KeyContext("Editor")};
    // Gives the first keystroke bound to the action in that context path, or an empty string when
    // there is no binding.
    auto keys = [&](const Action& action, const std::vector<KeyContext>& path) -> std::string {
        const KeyBinding* binding = app().keymap().binding_for_action(action, path);
        return binding ? binding->keystrokes().front().canonical() : "";
    };
    EXPECT_EQ(keys(SelectUp{}, list), "up");
    EXPECT_EQ(keys(SelectDown{}, list), "down");
    EXPECT_EQ(keys(Confirm{}, list), "enter");
    EXPECT_EQ(keys(Cancel{}, dialog), "escape");
    EXPECT_EQ(keys(FocusNext{}, dialog), "tab");
    EXPECT_EQ(keys(SelectUp{}, elsewhere), "");

    // Counted after the first init(), so a second one that bound the keys again would show as a
    // larger number.
    const size_t bound = app().keymap().bindings().size();
    init(app());
    EXPECT_EQ(app().keymap().bindings().size(), bound);
}

}  // namespace
}  // namespace ui::testing
