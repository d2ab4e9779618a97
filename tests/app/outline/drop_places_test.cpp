// Where a carried row may land, as tables of places over small outlines, and the place the
// pointer chooses, also with the tree scrolled.
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outline_fixture.h"
#include "penloft/app/outline/drop_places.h"
#include "penloft/shared/fixture/nodes.h"
#include "penloft/shared/outline/entries.h"

namespace penloft::app::outline::testing {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAreArray;

// An outline of a document with all rows at their default open state.
struct Outlined {
    explicit Outlined(const core::Document& document)
        : rows(shared::outline::entries(document)), lookups(shared::outline::lookups(rows)) {}
    RowsView view() const { return {rows, lookups, open}; }
    Rows rows;
    shared::outline::Lookups lookups;
    OpenFlags open;
};

// "block-7" for the row id of node 7.
std::string short_id(std::string_view row) {
    const size_t dash = row.find('-');
    for (uint64_t n = 0; n < 256; ++n) {
        if (row.substr(dash + 1) == id(n).to_string()) {
            return std::string(row.substr(0, dash + 1)) + std::to_string(n);
        }
    }
    return std::string(row);
}

// A place as "<row>@<depth>", with "/L<level>" for list places; "end" for the end.
std::vector<std::string> drawn(const std::vector<DropPlace>& places) {
    std::vector<std::string> lines;
    for (const DropPlace& place : places) {
        std::string line = place.row ? short_id(place.row->view()) : "end";
        line += "@" + std::to_string(place.depth);
        if (place.level) line += "/L" + std::to_string(*place.level);
        lines.push_back(line);
    }
    return lines;
}

TEST(OutlineDropPlaces, HeadingsAndParagraphsLandBeforeBlocksOfTheirDepth) {
    const Outlined outlined(sample_document());
    struct Case {
        uint64_t carried;
        std::vector<std::string> places;
    };
    const Case cases[] = {
        // A top-level heading: before top-level blocks and at the end, never inside a section.
        {3, {"block-3@0", "block-20@0", "end@0"}},
        // A heading at depth 1: before blocks at depth 1, and before a top-level heading only
        // after a row at depth 1 or deeper; no first gap and no end place.
        {7, {"block-5@1", "block-7@1", "block-20@1"}},
        // A paragraph: before every heading, paragraph and top-level list, at its own depth.
        {5, {"block-3@1", "block-5@1", "block-7@1", "block-9@1", "list-13@1", "block-20@1",
             "end@1"}},
    };
    for (const Case& c : cases) {
        EXPECT_THAT(drawn(drop_places(outlined.view(), row_id("block-", c.carried))),
                    ElementsAreArray(c.places))
            << c.carried;
    }
    EXPECT_TRUE(drop_places(outlined.view(), row_id("variant-", 10)).empty());
    EXPECT_TRUE(drop_places(outlined.view(), row_id("alternative-", 11)).empty());
}

TEST(OutlineDropPlaces, ListItemsGetOnePlacePerLevelBetweenItems) {
    const Outlined outlined(sample_document());
    const RowsView view = outlined.view();
    // Carrying the only item of the nested list carries the list row too.
    EXPECT_THAT(carried_ids(view, *view.position(row_id("block-", 16))),
                ElementsAreArray({SharedText(row_id("list-", 15)), SharedText(row_id("block-", 16))}));
    const auto places = drawn(drop_places(view, row_id("block-", 16)));
    const uint64_t rope = outlined.rows[*view.position(row_id("block-", 14))].depth;
    // Between "rope" and "nets", both of level 1: level 1 at rope's depth and level 2 two
    // deeper; none between the list row and its first item.
    EXPECT_THAT(places, ::testing::Contains("block-18@" + std::to_string(rope) + "/L1"));
    EXPECT_THAT(places, ::testing::Contains("block-18@" + std::to_string(rope + 2) + "/L2"));
    EXPECT_THAT(places, ::testing::Not(::testing::Contains(::testing::StartsWith("block-14@"))));
}

TEST(OutlineDropPlaces, AnItemKeepsItsDeepestSubItemWithinNineLevels) {
    // a1 b2 [c3 d4] e1 ... l8 m1: carrying b brings c and d, whose deepest level is 4.
    std::vector<core::DocNode> children;
    const uint8_t levels[] = {1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 1};
    for (uint64_t i = 0; i < std::size(levels); ++i) {
        children.push_back(item(100 + 2 * i, false, levels[i]));
        children.push_back(text(101 + 2 * i, std::string(1, static_cast<char>('a' + i))));
    }
    const Outlined outlined(document(seq(1, std::move(children))));
    auto highest = [&](uint64_t carried) {
        int top = 0;
        for (const DropPlace& place : drop_places(outlined.view(), row_id("block-", carried))) {
            top = std::max<int>(top, place.level.value_or(0));
        }
        return top;
    };
    EXPECT_EQ(highest(103), 7) << "b, level 2, with d at level 4";
    EXPECT_EQ(highest(107), 9) << "d alone";
}

TEST(OutlineDropPlaces, ThePointerChoosesTheNearestGapThenItsHalfThenTheIndent) {
    const std::vector<SharedText> shown{SharedText("r0"), SharedText("r1"), SharedText("r2"),
                                        SharedText("r3")};
    auto at = [](const char* row, uint64_t depth) {
        return DropPlace{std::nullopt, SharedText(row), depth, std::nullopt};
    };
    // Gaps 1 and 3 only; the pointer in row 1 or row 2.
    const std::vector<DropPlace> places{at("r1", 0), at("r3", 0), at("r1", 2)};
    struct Case {
        float y;
        float x;
        size_t place;
    };
    const Case cases[] = {
        {33 * 1.2f, 8, 0},   // upper half of row 1: gap 1
        {33 * 2.2f, 8, 0},   // upper half of row 2; gap 2 has none, so the one above wins
        {33 * 1.7f, 8, 1},   // lower half of row 1; gap 2 has none, so the one below wins
        {33 * 2.7f, 8, 1},   // lower half of row 2: gap 3
        {33 * 1.2f, 56, 2},  // gap 1 at the indent of depth 2
        {-500, 8, 0},        // above the tree: gap 0, whose nearest place is at gap 1
        {5000, 8, 1},        // below it: gap 4, whose nearest place is at gap 3
    };
    for (const Case& c : cases) {
        const auto chosen = choose_place(places, shown, c.y, c.x);
        ASSERT_TRUE(chosen) << c.y;
        EXPECT_EQ(chosen->place, c.place) << c.y << " " << c.x;
    }
}

TEST_F(OutlineTest, AScrolledTreeDragsByItsContentNotByTheWindow) {
    std::vector<std::string> paragraphs;
    for (int i = 0; i < 20; ++i) paragraphs.push_back("p" + std::to_string(i));
    open(shared::fixture::document_from_paragraphs(paragraphs));
    const auto ids = shown_ids();
    pane().tree().read(app()).scroll_handle().scroll().set_offset({0, -99});
    window().draw();
    ASSERT_EQ(pane().tree().read(app()).scroll_offset(), -99);
    // Row 5 lies three rows higher in the window: its top is 5 × 33 − 99.
    const auto place = pane().row_place(ids[5], app());
    ASSERT_TRUE(place);
    EXPECT_EQ(place->top(), 66);

    send(ui::MouseDown{.button = ui::MouseButton::left, .position = {100, 80}, .modifiers = {},
                       .click_count = 1});
    move_to({100, 90}, ui::MouseButton::left);
    redraw_if_asked();
    ASSERT_TRUE(pane().drag());
    EXPECT_EQ(pane().drag()->carried_row, ids[5]);
    // Gap 8 of the content, without the carried row: the top of "p9".
    move_to({30, 8 * 33 - 99 + 5}, ui::MouseButton::left);
    redraw_if_asked();
    ASSERT_TRUE(pane().drag()->target);
    EXPECT_EQ(pane().drag()->drop_line_y, 8 * 33 - 99);
    send(ui::MouseUp{.button = ui::MouseButton::left, .position = {30, 8 * 33 - 99 + 5},
                     .modifiers = {}, .click_count = 1});
    redraw_if_asked();
    const std::string text = document_text();
    EXPECT_LT(text.find("p8"), text.find("p5"));
    EXPECT_LT(text.find("p5"), text.find("p9"));
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::outline::testing
