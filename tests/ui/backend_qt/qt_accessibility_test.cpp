/*
 * Shows a window full of kit controls and reads it back through Qt's accessibility interfaces, as
 * a screen reader would. A recursive walk checks the links between parents and children and copies
 * each node into a flat list, and lookups by role and name then make the checks independent of
 * nesting. The last part changes the input's text and walks again from the same root until the new
 * value shows.
 */
#include <QAccessible>
#include <QWindow>
#include <string>
#include <vector>

#include "qt_app_fixture.h"
#include "ui/kit/button.h"
#include "ui/kit/checkbox.h"
#include "ui/kit/input.h"
#include "ui/kit/menu_bar.h"
#include "ui/kit/popup_menu.h"
#include "ui/kit/string_list.h"
#include "ui/kit/switch.h"
#include "ui/kit/tree_list.h"

namespace ui::backend_qt {
namespace PENLOFT_FILE_LOCAL {

using QtAccessibility = QtAppTest;

// A copy of what one interface reported, so it stays usable after later frames change the tree.
struct Found {
    QAccessible::Role role;
    std::string name;
    QAccessible::State state;
    std::string value;
};

// Every interface under `at`, depth first, as assistive technology walks them.
void walk(QAccessibleInterface* at, std::vector<Found>& found) {
    // A failed ASSERT leaves only this call; the callers go on with whatever was collected so far.
    ASSERT_NE(at, nullptr);
    ASSERT_TRUE(at->isValid());
    for (int i = 0; i < at->childCount(); ++i) {
        QAccessibleInterface* child = at->child(i);
        ASSERT_NE(child, nullptr);
        // Assistive technology moves both ways, so each link is checked down and back up, by
        // pointer and by index.
        EXPECT_EQ(child->parent(), at) << "a child leads back to its parent";
        EXPECT_EQ(at->indexOfChild(child), i);
        // Added before descending, so a parent precedes its children. The root itself is never in
        // the list.
        found.push_back({child->role(), child->text(QAccessible::Name).toStdString(),
                         child->state(), child->text(QAccessible::Value).toStdString()});
        walk(child, found);
    }
}

// Gives the first match or null. The pointer leads into `found`, so it lasts only while that
// vector lives and does not grow. The role matters as much as the name: "Chapter one" is both a
// list item and a tree item here.
const Found* find(const std::vector<Found>& found, QAccessible::Role role, std::string_view name) {
    for (const Found& each : found) {
        if (each.role == role && each.name == name) return &each;
    }
    return nullptr;
}

TEST_F(QtAccessibility, TheWindowsTreeHoldsEachKitControlByRoleAndName) {
    // Held by the test as well as by the view, so the text can be changed after the window is
    // open. The input has no label, and its placeholder serves as its accessible name.
    auto search = app_->new_entity<InputState>([](Context<InputState>&) {
        InputState state;
        state.set_placeholder("Search");
        return state;
    });
    auto list = List::make(*app_,
                           std::make_unique<StringListDelegate>(
                               std::vector<std::string>{"Chapter one", "Chapter two"}),
                           false);
    auto outline = app_->new_entity<TreeState>([](Context<TreeState>& cx) {
        TreeState state;
        // The part starts expanded so that its child has a row to report; the chapter has no
        // children and stands for a leaf.
        state.set_items(
            {TreeItem{
                .id = "part",
                .label = "Part one",
                .children = {TreeItem{
                    .id = "chapter", .label = "Chapter one", .children = {}, .expanded = false}},
                .expanded = true}},
            cx);
        return state;
    });
    // The build function captures by copy and cannot modify its captures, so the menu sits behind
    // a shared pointer that it can fill and find again in each frame.
    auto menu = std::make_shared<std::optional<Entity<PopupMenu>>>();
    open(
        [=](Window& window, App& app) -> AnyElement {
            // Making the menu needs the window, so it happens in the first frame. Without this
            // test each frame would build a new menu.
            if (!*menu) {
                *menu = PopupMenu::make(window, app, [](PopupMenu built, Window&, App&) {
                    return std::move(built)
                        .entry("Copy", [](Window&, App&) {})
                        .disabled_entry("Paste")
                        .submenu("Export", [](PopupMenu submenu, Window&, App&) {
                            return std::move(submenu).entry("As text", [](Window&, App&) {});
                        });
                });
            }
            return div()
                .flex_col()
                .size_full()
                .child(Button("save").label("Save"))
                .child(icon_button("dismiss", IconName::X).accessible_name("Dismiss"))
                .child(Checkbox("wrap").label("Wrap lines").checked(true))
                .child(Switch("spelling").label("Check spelling"))
                .child(Input(search))
                .child(AnyElement(list))
                .child(MenuBar("bar").menu("File",
                                           [](PopupMenu built, Window&, App&) {
                                               return std::move(built).entry("Quit",
                                                                             [](Window&, App&) {});
                                           }))
                .child(TreeList("outline", outline).accessible_name("Outline").max_height(60))
                .child(AnyElement(**menu));
        },
        {400, 700});

    // Qt's entry point for a window. The root stands for the window itself and takes its name from
    // the title the fixture sets.
    QAccessibleInterface* root =
        QAccessible::queryAccessibleInterface(&qt_window_of(window().platform_window()));
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->role(), QAccessible::Window);
    EXPECT_EQ(root->text(QAccessible::Name), QStringLiteral("Test"));
    std::vector<Found> found;
    walk(root, found);

    struct Expected {
        QAccessible::Role role;
        std::string name;
    };
    // The switch is expected as a check box, and the icon button gets its name from
    // accessible_name since it shows no text. Containers that were given no name are expected with
    // an empty one. The check is for presence only: further nodes in the tree do not fail it.
    const Expected controls[] = {
        {QAccessible::Button, "Save"},
        {QAccessible::Button, "Dismiss"},
        {QAccessible::CheckBox, "Wrap lines"},
        {QAccessible::CheckBox, "Check spelling"},
        {QAccessible::EditableText, "Search"},
        {QAccessible::List, ""},
        {QAccessible::ListItem, "Chapter one"},
        {QAccessible::ListItem, "Chapter two"},
        {QAccessible::PopupMenu, ""},
        {QAccessible::MenuItem, "Copy"},
        {QAccessible::MenuItem, "Paste"},
        {QAccessible::MenuItem, "Export"},
        {QAccessible::MenuBar, ""},
        {QAccessible::MenuItem, "File"},
        {QAccessible::Tree, "Outline"},
        {QAccessible::TreeItem, "Part one"},
        {QAccessible::TreeItem, "Chapter one"},
    };
    for (const Expected& control : controls) {
        EXPECT_NE(find(found, control.role, control.name), nullptr)
            << "role " << control.role << " named \"" << control.name << "\"";
    }
    const Found* wrap = find(found, QAccessible::CheckBox, "Wrap lines");
    ASSERT_NE(wrap, nullptr);
    EXPECT_TRUE(wrap->state.checkable);
    EXPECT_TRUE(wrap->state.checked);
    EXPECT_FALSE(find(found, QAccessible::CheckBox, "Check spelling")->state.checked);
    // A disabled entry stays in the tree and is marked, rather than being left out.
    EXPECT_TRUE(find(found, QAccessible::MenuItem, "Paste")->state.disabled);
    // Both lead to a menu that is not open, one from a popup entry and one from the menu bar, and
    // must say that they can be opened.
    for (const char* closed : {"Export", "File"}) {
        const QAccessible::State state = find(found, QAccessible::MenuItem, closed)->state;
        EXPECT_TRUE(state.expandable && state.collapsed) << closed;
    }
    const QAccessible::State part = find(found, QAccessible::TreeItem, "Part one")->state;
    EXPECT_TRUE(part.expandable && part.expanded);
    // With no children there is nothing to expand, so a leaf must not claim it.
    EXPECT_FALSE(find(found, QAccessible::TreeItem, "Chapter one")->state.expandable);

    // What the user types is the input's value, from the next frame on.
    search.update(
        *app_, [](InputState& state, Context<InputState>& cx) { state.set_text("chapter", cx); });
    // Asks for another frame, since the tree reports the new text only after one has been drawn.
    window().refresh();
    ASSERT_TRUE(run_until([&] {
        std::vector<Found> now;
        // Each try walks the live tree into a fresh list; the old one holds copies and would never
        // change.
        walk(root, now);
        const Found* input = find(now, QAccessible::EditableText, "Search");
        // The lookup still uses "Search", so the name must stay the placeholder while the typed
        // text appears as the value.
        return input != nullptr && input->value == "chapter";
    }));
}

}  // namespace
}  // namespace ui::backend_qt
