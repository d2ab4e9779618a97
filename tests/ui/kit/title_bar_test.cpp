/*
 * Checks that the title bar paints the window's title, a dot once the window is marked as edited,
 * and trailing buttons that still take clicks. The dot is found by its size, and the tree is drawn
 * again after the edited flag changes.
 */
#include "ui/kit/title_bar.h"

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"
#include "ui/kit/button.h"

namespace ui::testing {
namespace {

using TitleBarTest = KitTest;

TEST_F(TitleBarTest, TitleBarShowsTheTitleEditedMarkAndButtons) {
    window().set_title("Notes");
    auto dots = [&] {
        size_t found = 0;
        for (const Quad& quad : quads(window().scene())) {
            found += quad.bounds.size == Size{TitleBar::kEditedDot, TitleBar::kEditedDot};
        }
        return found;
    };
    int clicks = 0;
    auto tree = [&](Window&, App&) {
        return AnyElement(title_bar().trailing(
            Button("history").label("H").on_click([&](Window&, App&) { ++clicks; })));
    };
    draw(tree);
    EXPECT_EQ(painted_text(), "Notes|H");
    EXPECT_EQ(dots(), 0u);
    window().set_edited(true);
    draw(tree);
    EXPECT_EQ(dots(), 1u);
    click_text("H");
    EXPECT_EQ(clicks, 1);

    // Content given by the caller replaces the title, which is still "Notes" on the window.
    draw([](Window&, App&) { return AnyElement(title_bar().child(div().child(text("Own")))); });
    EXPECT_EQ(painted_text(), "Own");
}

}  // namespace
}  // namespace ui::testing
