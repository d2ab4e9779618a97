/*
 * Exercises a tree list through its TreeState entity, which holds the items, the shown rows, the
 * selection and the scroll offset. Tests change the state with tree.update() or through keys and
 * clicks, redraw, then compare the rows with a compact text form. Toggle and confirm events are
 * collected by subscriptions the fixture makes before its first draw. Row indexes count shown
 * rows, so they shift when something above them expands or collapses. The later tests cover rows
 * drawn by the owner and items that stay in the owner's own storage.
 */
#include "ui/kit/tree_list.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "kit_fixture.h"
#include "ui/element/text.h"

namespace ui::testing {
namespace PENLOFT_FILE_LOCAL {

// Label and id are the same, so painted text can be compared with ids. "a" starts expanded and
// "a2" collapsed, which gives the rows a, a1, a2, b and keeps a2x hidden.
std::vector<TreeItem> sample() {
    auto leaf = [](std::string id) {
        return TreeItem{.id = id, .label = id, .children = {}, .expanded = false};
    };
    return {TreeItem{.id = "a",
                     .label = "a",
                     .children = {leaf("a1"),
                                  TreeItem{.id = "a2",
                                           .label = "a2",
                                           .children = {leaf("a2x")},
                                           .expanded = false}},
                     .expanded = true},
            leaf("b")};
}

class TreeListTest : public KitTest {
protected:
    TreeListTest()
        : tree(app().new_entity<TreeState>([](Context<TreeState>& cx) {
              TreeState state;
              state.set_items(sample(), cx);
              return state;
          })) {
        toggled_sub = app().subscribe<TreeToggled>(
            tree, [this](const Entity<TreeState>&, const TreeToggled& event, App&) {
                // Recorded as the id with "+" for expanded or "-" for collapsed, such as "a-".
                toggled.push_back(event.id + (event.expanded ? "+" : "-"));
            });
        confirmed_sub = app().subscribe<TreeConfirmed>(
            tree, [this](const Entity<TreeState>&, const TreeConfirmed& event, App&) {
                // The row's index among the shown rows: "b" is 3 while a2x is hidden.
                confirmed.push_back(event.index);
            });
        draw([this](Window&, App&) {
            return AnyElement(
                div().w(Pixels{200}).child(TreeList("tree", tree).accessible_name("Outline")));
        });
    }
    // The shown rows as "id@depth", and the selected one marked with "*".
    std::string shown() {
        // Read from the state, not the screen, so it needs no redraw after a change.
        std::string text;
        const TreeState& state = tree.read(app());
        for (size_t index = 0; index < state.entries().size(); ++index) {
            const TreeEntry& entry = state.entries()[index];
            if (!text.empty()) text += ' ';
            text += std::string(state.id(entry)) + "@" + std::to_string(entry.depth);
            if (state.selected_index() == index) text += '*';
        }
        return text;
    }

    Entity<TreeState> tree;
    Subscription toggled_sub;
    Subscription confirmed_sub;
    std::vector<std::string> toggled;
    std::vector<size_t> confirmed;
};

TEST_F(TreeListTest, ShowsTheRowsOfExpandedItemsIndentedByDepth) {
    EXPECT_EQ(shown(), "a@0 a1@1 a2@1 b@0");
    EXPECT_EQ(painted_text(), "a|a1|a2|b");
    // a1 is one level deeper than a, so its label starts one kIndent further right; half a pixel
    // is allowed for rounding.
    EXPECT_NEAR(text_at("a1")->x - text_at("a")->x, TreeState::kIndent, 0.5f);
}

// Keys from the first row, each case starting anew.
TEST_F(TreeListTest, KeysMoveTheSelectionAndExpandAndCollapse) {
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        std::string shown;
        std::vector<std::string> toggled;
    };
    // Right on a collapsed item expands it and stays there; pressed again it goes to the first
    // child. Left on an expanded item collapses it, and on a leaf it goes to the parent. Moves of
    // the selection alone record no toggle.
    const std::vector<Case> cases{
        {"down moves, stopping at the end", {"down", "down", "down", "down", "down"},
         "a@0 a1@1 a2@1 b@0*", {}},
        {"up stops at the start", {"up", "up"}, "a@0* a1@1 a2@1 b@0", {}},
        {"right expands", {"down", "down", "right"}, "a@0 a1@1 a2@1* a2x@2 b@0", {"a2+"}},
        {"right again enters", {"down", "down", "right", "right"}, "a@0 a1@1 a2@1 a2x@2* b@0",
         {"a2+"}},
        {"left on a leaf goes to the parent", {"down", "left"}, "a@0* a1@1 a2@1 b@0", {}},
        {"left collapses", {"left"}, "a@0* b@0", {"a-"}},
        {"right on a leaf does nothing", {"down", "right"}, "a@0 a1@1* a2@1 b@0", {}},
    };
    for (const Case& c : cases) {
        // New items undo the expansions of the case before, and row 0 is where the keys start.
        tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
            state.set_items(sample(), cx);
            state.select(0, cx);
        });
        // Keys go to whatever has the focus, so the list must hold it before the first press.
        tree.read(app()).focus_handle().focus(window().focus());
        redraw_if_asked();
        // Drops what earlier cases recorded, so the comparison covers this case's keys alone.
        toggled.clear();
        for (const auto& key : c.keys)
            press(key);
        EXPECT_EQ(shown(), c.shown) << c.name;
        EXPECT_EQ(toggled, c.toggled) << c.name;
    }
}

TEST_F(TreeListTest, ThePressedChevronTogglesAndASelectionInsideFollowsItsItem) {
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) { state.select_id("a1", cx); });
    redraw_if_asked();
    // The chevron sits left of the label.
    const Point a = *text_at("a");
    // Collapsing "a" hides the selected a1, so the selection moves up to "a". Row 0 stays in
    // place, which lets the second click reuse the same point.
    click_and_redraw({a.x - 10, a.y});
    EXPECT_EQ(shown(), "a@0* b@0");
    EXPECT_EQ(toggled, (std::vector<std::string>{"a-"}));
    EXPECT_TRUE(confirmed.empty()) << "the chevron does not confirm";
    click_and_redraw({a.x - 10, a.y});
    // Expanding again does not give the selection back to a1.
    EXPECT_EQ(shown(), "a@0* a1@1 a2@1 b@0");
}

TEST_F(TreeListTest, APressOnARowSelectsAndConfirmsIt) {
    click_text("b");
    EXPECT_EQ(shown(), "a@0 a1@1 a2@1 b@0*");
    EXPECT_EQ(confirmed, (std::vector<size_t>{3}));
    // Enter works without a call to focus(), so the click must have given the list the focus; it
    // confirms the same row a second time.
    press("enter");
    EXPECT_EQ(confirmed, (std::vector<size_t>{3, 3}));
}

TEST_F(TreeListTest, AssistiveTechnologySeesTheShownItemsByNameWithTheirState) {
    // "+" marks an expanded item, "-" a collapsed one and "*" the selected one; leaves carry no
    // sign.
    EXPECT_EQ(accessible_items(AccessRole::tree, "Outline", AccessRole::tree_item),
              "a+ a1 a2- b");
    tree.read(app()).focus_handle().focus(window().focus());
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
        state.select_id("a2", cx);
        state.expand_or_enter(cx);
    });
    redraw_if_asked();
    EXPECT_EQ(accessible_items(AccessRole::tree, "Outline", AccessRole::tree_item),
              "a+ a1 a2+* a2x b");
    // The focus is reported on the tree itself, while the selected item is marked separately.
    EXPECT_TRUE(find_accessible(platform_window().access_tree(), AccessRole::tree, "Outline")
                    ->accessible.state.focused);
}

TEST_F(TreeListTest, SelectingByIdFindsOnlyShownRows) {
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
        state.select_id("a2x", cx);
    });
    // Selecting a hidden item does not expand its parents; here it leaves nothing selected.
    EXPECT_EQ(tree.read(app()).selected_index(), std::nullopt) << "a2 is collapsed";
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) { state.select_id("b", cx); });
    EXPECT_EQ(tree.read(app()).selected_index(), 3u);
}

TEST_F(TreeListTest, ARelabelledItemKeepsTheRowsAndTheSelection) {
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
        state.select_id("a2", cx);
        state.set_label("a1", "first", cx);
        state.set_label("a2x", "hidden", cx);
    });
    // The helper prints ids, so a new label must not change it; the painted text below is where
    // the label shows.
    EXPECT_EQ(shown(), "a@0 a1@1 a2@1* b@0");
    window().draw();
    EXPECT_EQ(painted_text(), "a|first|a2|b");
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
        // Row 2 is a2. Its child was relabelled while hidden, and the new label must appear once
        // it is shown.
        state.set_expanded(2, true, cx);
    });
    window().draw();
    EXPECT_EQ(painted_text(), "a|first|a2|hidden|b") << "an item of a collapsed one, too";
}

TEST_F(TreeListTest, WholeRowsAreTheOwnersAndTheListReportsItsAreaAndScroll) {
    // Rows of 40 px in a 100 px box: the fifth shown row lies below the fold.
    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) {
        auto items = sample();
        // Expanding a2 and adding c and d gives seven rows, 280 px in all, so the 100 px box has
        // to scroll.
        items[0].children[1].expanded = true;
        for (const char* id : {"c", "d"}) items.push_back(TreeItem{.id = id, .label = id, .children = {}, .expanded = false});
        state.set_items(std::move(items), cx);
    });
    std::vector<std::string> drawn_rows;
    draw([&](Window&, App&) {
        // Cleared on each build of the tree, so the list holds the rows of the latest frame alone.
        drawn_rows.clear();
        auto row = [&](const TreeEntry& entry, bool, Window&, App& a) {
            const std::string id(tree.read(a).id(entry));
            drawn_rows.push_back(id);
            return AnyElement(div().h(Pixels{40}).child(text(id)));
        };
        // The 40 passed here matches the height each row gives itself, and the expected offsets
        // depend on it.
        return AnyElement(div().w(Pixels{200}).h(Pixels{100}).child(
            TreeList("tree", tree).whole_rows(row, 40)));
    });
    EXPECT_EQ(shown(), "a@0 a1@1 a2@1 a2x@2 b@0 c@0 d@0");
    // a2 spans 80 to 120 and is partly visible, so it is drawn; a2x starts at 120 and is not.
    EXPECT_EQ(drawn_rows, (std::vector<std::string>{"a", "a1", "a2"}));
    EXPECT_EQ(tree.read(app()).list_area(), (Bounds{{0, 0}, {200, 100}}));
    EXPECT_EQ(tree.read(app()).scroll_offset(), 0);

    tree.update(app(), [](TreeState& state, Context<TreeState>& cx) { state.select(4, cx); });
    window().draw();
    // Row 4 ends at 200; the list scrolls it to the bottom of its 100 px.
    EXPECT_EQ(tree.read(app()).scroll_offset(), -100);
    // Scrolled by 100, the box shows 100 to 200: the lower half of a2, then a2x and b.
    EXPECT_EQ(drawn_rows, (std::vector<std::string>{"a2", "a2x", "b"}));

    // A press on a row is the owner's to handle: the list neither selects nor confirms.
    click_and_redraw({10, 20});
    EXPECT_EQ(tree.read(app()).selected_index(), 4u);
    EXPECT_TRUE(confirmed.empty());
}

// Items kept by their owner, whose depths leave gaps: the rows count their own depth.
class OwnersItems final : public TreeItems {
public:
    // Items are listed parent first, each followed by its descendants. Depths matter by
    // comparison: p1 at 5 after p at 2 is a child of p and is shown at depth 1.
    struct Item {
        std::string id;
        size_t depth = 0;
    };
    explicit OwnersItems(std::vector<Item> items) : items_(std::move(items)) {}
    size_t size() const override { return items_.size(); }
    size_t depth(size_t item) const override { return items_[item].depth; }
    // The view points into items_, so it is good for as long as that string is left alone.
    std::string_view id(size_t item) const override { return items_[item].id; }
    // Built anew on each call, so a changed prefix takes effect at the next read.
    std::string label(size_t item) const override { return prefix + items_[item].id; }
    std::string prefix;

private:
    std::vector<Item> items_;
};

TEST_F(TreeListTest, ItemsTheOwnerKeepsAreReadWhereTheyAre) {
    auto items = std::make_shared<OwnersItems>(std::vector<OwnersItems::Item>{
        {"p", 2}, {"p1", 5}, {"p1x", 9}, {"p2", 5}, {"q", 2}, {"q1", 4}, {"r", 0}});
    // Flags go by item, not by row: p and p1 are expanded, p1x and p2 are not, and the items past
    // the end of the list count as collapsed, which hides q1.
    tree.update(app(), [&](TreeState& state, Context<TreeState>& cx) {
        // q's flag is missing: it stays collapsed.
        state.set_items(items, {true, true, false, false}, cx);
    });
    EXPECT_EQ(shown(), "p@0 p1@1 p1x@2 p2@1 q@0 r@0");
    window().draw();
    EXPECT_EQ(accessible_items(AccessRole::tree, "Outline", AccessRole::tree_item),
              "p+ p1+ p1x p2 q- r");

    tree.update(app(), [&](TreeState& state, Context<TreeState>& cx) {
        state.select_id("p1x", cx);
        // Both p1x and its parent p1 vanish, so the selection goes up to p, the nearest item still
        // shown.
        state.set_expanded(0, false, cx);
    });
    EXPECT_EQ(shown(), "p@0* q@0 r@0") << "the selection inside moves to the collapsed item";
    EXPECT_EQ(toggled, (std::vector<std::string>{"p-"}));

    tree.update(app(), [&](TreeState& state, Context<TreeState>& cx) {
        // The index is a row: with p collapsed, row 1 is q, though item 1 is p1.
        state.set_expanded(1, true, cx);
        // The state cannot see this write to the owner's items, so notify() is called by hand
        // after it.
        items->prefix = "new ";
        cx.notify();
    });
    window().draw();
    EXPECT_EQ(painted_text(), "new p|new q|new q1|new r") << "labels read when drawn";
}

}  // namespace
}  // namespace ui::testing
