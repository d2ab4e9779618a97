/*
 * Builds the popup for one application menu inside a hidden window, compares its rows with a list
 * written out in full, and then renders the drawn scene to a PNG. The picture is not compared with
 * anything; the rendering call only has to succeed. The popup is made in the callback that opens
 * the window, because making it needs that window, and the test keeps its entity outside the
 * callback to read the rows afterwards.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "tests/picture_path.h"
#include "penloft/app/menus/popup.h"
#include "shell_fixture.h"
#include "ui/backend_qt/qt_scene_render.h"

namespace penloft::app::testing {
namespace PENLOFT_FILE_LOCAL {

// A window that shows one popup menu at its top left.
struct MenuPicture {
    ui::Entity<ui::PopupMenu> menu;
    ui::AnyElement render(ui::Window&, ui::Context<MenuPicture>&) {
        return ui::AnyElement(ui::div().size_full().p(ui::Pixels{8}).child(ui::AnyElement(menu)));
    }
};

TEST_F(ShellTest, AMenuOfTheApplicationShowsAsThePopupOfItsItems) {
    // Of the six flags the first and last are set. They come out below as the ticks on "Emphasis"
    // and "Numbered List ✓", the first and sixth rows when the separator is not counted.
    const menus::Menu format =
        menus::application_menus({.caret_format = {true, false, false, false, false, true}}).at(3);
    // Both stay empty until the opening callback runs, so the test asserts that the window opened
    // before it reads the popup.
    std::optional<ui::Entity<ui::PopupMenu>> popup;
    std::optional<ui::Entity<MenuPicture>> picture;
    auto opened = app().open_window(
        ui::WindowOptions{.bounds = ui::Bounds{{}, {280, 560}},
                          .title = "Menu",
                          .app_id = "penloft",
                          .show = false,
                          .focus = false},
        [&](ui::Window& window, ui::App& cx) {
            popup = ui::PopupMenu::make(window, cx, menus::popup_builder(format));
            picture = cx.new_entity<MenuPicture>(
                [&](ui::Context<MenuPicture>&) { return MenuPicture{*popup}; });
            window.set_root(*picture);
        });
    ASSERT_TRUE(opened);

    // Separators, ticks and every label carried over, in order.
    std::vector<std::string> shown;
    for (const ui::PopupMenu::Item& item : popup->read(app()).items()) {
        if (item.kind == ui::PopupMenu::Item::Kind::separator) {
            shown.emplace_back("—");
            // A separator has no action, so it leaves the loop before the action check.
            continue;
        }
        // An item whose check state is unset and one that is explicitly unchecked both give the
        // bare label.
        shown.push_back(item.label + (item.checked.value_or(false) ? " ✓" : ""));
        EXPECT_TRUE(item.action != nullptr) << item.label;
    }
    EXPECT_EQ(shown, (std::vector<std::string>{
                         "Emphasis ✓", "Strong", "Underline", "Deleted", "—", "Bulleted List",
                         "Numbered List ✓", "Indent Item", "Outdent Item", "—", "Paragraph",
                         "Heading 1", "Heading 2", "Heading 3", "Heading 4", "Heading 5",
                         "Heading 6", "—", "Raise Heading", "Lower Heading"}));

    ui::Window& window = *app().find_window(*opened);
    // Drawing comes before rendering because the scene passed on below is the one this draw
    // produces.
    window.draw();
    const std::string path =
        penloft::test_pictures::picture_path("format-menu.png").string();
    const auto fonts = ui::backend_qt::glyph_fonts_of(platform_->qt());
    ASSERT_TRUE(ui::backend_qt::render_scene_png(window.scene(), window.viewport_size(), 1, path,
                                                 fonts));
    std::cout << "drew " << path << '\n';
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::testing
