/*
 * Draws a tree of divs in the headless window and checks the AccessNode tree the window hands to
 * the platform. An element enters that tree by being given a role, and nests under the nearest
 * ancestor that has one; names, values, states and bounds come along with it. The tree belongs to
 * one frame, so a change such as moving the focus shows after the next draw.
 */
#include "element_fixture.h"
#include "ui/element/text.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

using AccessibleTree = ElementTest;

TEST_F(AccessibleTree, ElementsWithARoleNestAsTheyAreDrawnAndPlainOnesAreLeftOut) {
    const FocusHandle name_field = FocusHandle::create();
    const auto build = [&](Window&, App&) -> AnyElement {
        return div()
            .size_full()
            .child(div()
                       .accessible(AccessRole::dialog, "Rename")
                       .child(div().child(div()
                                              .h(Pixels{20})
                                              .track_focus(name_field)
                                              .accessible(AccessRole::text_input, "Name")
                                              .accessible_value("Draft")))
                       .child(div()
                                  .h(Pixels{20})
                                  .accessible(AccessRole::button, "Rename")
                                  .accessible_state({.focusable = false,
                                                     .focused = false,
                                                     .disabled = true,
                                                     .checked = std::nullopt,
                                                     .selected = false,
                                                     .expanded = std::nullopt})))
            .child(text("Not told"));
    };
    draw(build);
    const AccessNode& root = platform_window().access_tree();
    EXPECT_EQ(root.accessible.role, AccessRole::window);
    ASSERT_EQ(root.children.size(), 1u) << "the plain divs and the text are left out";
    const AccessNode& dialog = root.children.front();
    EXPECT_EQ(dialog.accessible.name, "Rename");
    ASSERT_EQ(dialog.children.size(), 2u);
    // The plain div between the two is skipped, so the field is a direct child of the dialog.
    EXPECT_EQ(dialog.children[0].accessible.role, AccessRole::text_input);
    EXPECT_EQ(dialog.children[0].accessible.value, "Draft");
    // The element sets no accessible_state; being focusable comes with track_focus.
    EXPECT_TRUE(dialog.children[0].accessible.state.focusable);
    EXPECT_FALSE(dialog.children[0].accessible.state.focused);
    EXPECT_EQ(dialog.children[0].bounds.size.height, 20);
    EXPECT_TRUE(dialog.children[1].accessible.state.disabled);
    // Compares addresses: the search answers a node inside the tree it was given, or null when no
    // node matches.
    EXPECT_EQ(find_accessible(root, AccessRole::button, "Rename"), &dialog.children[1]);
    EXPECT_EQ(find_accessible(root, AccessRole::button, "Delete"), nullptr);

    name_field.focus(window().focus());
    // Replaces the platform's tree, so `dialog` must not be used after this; the check below asks
    // for the tree again.
    draw(build);
    EXPECT_TRUE(find_accessible(platform_window().access_tree(), AccessRole::text_input, "Name")
                    ->accessible.state.focused);
}

}  // namespace
}  // namespace ui::testing
