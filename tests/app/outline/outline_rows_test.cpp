// The outline pane's rows and tree: ids and labels, open rows, typing, and the keys.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "outline_fixture.h"
#include "ui/element/accessibility.h"
#include "ui/kit/theme.h"

namespace penloft::app::outline::testing {
namespace PENLOFT_FILE_LOCAL {

using ::testing::ElementsAre;
using ::testing::Pair;

// tree_row_ids() pairs each shown row's id with its label, from top to bottom. A list's label
// takes its text from its first item, and its count takes in nested items: the outer list says 3
// for 14, 16 and 18, though 16 sits in a list of its own.
TEST_F(OutlineTest, ShowsTheRowsOfAFixtureWithTheirIdsAndLabels) {
    open(sample_document());
    // Headings and lists start open, and so does the item a list is nested in; the paragraph
    // holding a choice point starts closed.
    EXPECT_THAT(pane().tree_row_ids(app()),
                ElementsAre(Pair(row_id("block-", 3), "Heading 1: Arrival"),
                            Pair(row_id("block-", 5), "Paragraph: We came by night."),
                            Pair(row_id("block-", 7), "Heading 2: The harbour"),
                            Pair(row_id("block-", 9), "Paragraph: Boats rocked"),
                            Pair(row_id("list-", 13), "Bulleted list, 3 items: rope"),
                            Pair(row_id("block-", 14), "Item: rope"),
                            Pair(row_id("list-", 15), "Bulleted list, 1 item: knots"),
                            Pair(row_id("block-", 16), "Item: knots"),
                            Pair(row_id("block-", 18), "Item: nets"),
                            Pair(row_id("block-", 20), "Heading 1: Departure")));

    // Opening a row puts its children directly below it. The paragraph is at index 3, so its
    // choice point comes in at index 4 and the list moves down. The choice point is closed itself,
    // so its takes need a second set_open().
    act([](Outline& pane, auto& cx) { pane.set_open(row_id("block-", 9), true, cx); });
    EXPECT_THAT(pane().tree_row_ids(app())[4],
                Pair(row_id("variant-", 10), "2 takes: rocked"));
    // The two takes follow their choice point at 5 and 6. Only the one in use has that in its
    // label, and its text is the one the choice point's row repeats.
    act([](Outline& pane, auto& cx) { pane.set_open(row_id("variant-", 10), true, cx); });
    EXPECT_THAT(pane().tree_row_ids(app())[5],
                Pair(row_id("alternative-", 11), "Take in use: rocked"));
    EXPECT_THAT(pane().tree_row_ids(app())[6], Pair(row_id("alternative-", 12), "Take: swayed"));
}

// Two rules of set_open(): a request to open a row without children has no effect, and a flag
// belongs to the row's id, so rows that are rebuilt or changed by an edit keep it.
TEST_F(OutlineTest, ARowWithoutChildrenIsNeverOpenAndFlagsOutliveEdits) {
    open(sample_document());
    act([](Outline& pane, auto& cx) {
        pane.set_open(row_id("block-", 5), true, cx);
        pane.set_open(row_id("block-", 3), false, cx);
    });
    // Paragraph 5 is hidden by now, since its heading was closed just before. row_by_id() still
    // finds it, because it searches the hidden rows as well as the shown ones.
    EXPECT_FALSE(pane().is_open(*pane().row_by_id(row_id("block-", 5))));
    // Closing heading 3 hides the rows up to the next heading of its level, so ten shown rows
    // become two. Heading 7 is of level 2 and goes with them.
    EXPECT_THAT(shown_ids(), ElementsAre(row_id("block-", 3), row_id("block-", 20)));

    // Typing in the nested heading's paragraph changes its text in place; the closed heading
    // stays closed.
    act_in_view([](DocumentView& view, auto& cx) {
        // An ASSERT in a lambda leaves the lambda alone, not the test. If the caret cannot be
        // placed, the typing is skipped and the checks below still run.
        ASSERT_TRUE(view.move_caret_to_node(id(9), cx));
        // Start and end are the same offset, so nothing is replaced. The caret stands at the start
        // of the node's text, which puts the new word before "Boats".
        view.insert_text(view.caret_offset(), view.caret_offset(), "Red ");
        view.refresh(cx);
    });
    EXPECT_EQ(first_text(*pane().row_by_id(row_id("block-", 9))), "Red Boats rocked");
    EXPECT_THAT(shown_ids(), ElementsAre(row_id("block-", 3), row_id("block-", 20)));
    // The caret's row is the paragraph; the closed heading stands for it.
    ASSERT_TRUE(pane().caret_row().has_value());
    // The search goes up past heading 7, which is open but hidden itself, and ends at heading 3,
    // the first ancestor that is on show.
    EXPECT_EQ(nearest_shown_row(pane().rows_view(), *pane().caret_row()), row_id("block-", 3));
}

// The loop types into the first item and then into the last one. Only the first may change the
// list row, so the expected text is "ropes" both times, the second pass running on the document
// the first has changed.
TEST_F(OutlineTest, TypingInAListsFirstItemAlsoChangesTheListRow) {
    open(sample_document());
    for (const auto& [node, list_text] :
         std::vector<std::pair<uint64_t, std::string>>{{14, "ropes"}, {18, "ropes"}}) {
        act_in_view([&](DocumentView& view, auto& cx) {
            ASSERT_TRUE(view.move_caret_to_node(id(node), cx));
            // Both words, "rope" and "nets", have four letters, so an offset of 4 from the node's
            // start is the end of either. The last item becomes "netss" and the list row must not
            // take that up.
            view.insert_text(view.caret_offset() + 4, view.caret_offset() + 4, "s");
            view.refresh(cx);
        });
        EXPECT_EQ(first_text(*pane().row_by_id(row_id("list-", 13))), list_text) << node;
    }
}

TEST_F(OutlineTest, AFrameLaysOutAgainOnlyTheRowsWhoseLookChanged) {
    open(sample_document());
    act_in_view([](DocumentView& view, auto& cx) { ASSERT_TRUE(view.move_caret_to_node(id(5), cx)); });
    // The window's counter only adds up, so the cost of a frame is the difference between the
    // readings before and after drawing it.
    const auto layouts = [&] {
        const uint64_t before = window().layout_computations();
        window().draw();
        return window().layout_computations() - before;
    };
    // A frame has a cost even when no row changed. The steps are measured against this figure, so
    // they state only the rows laid out on top of it.
    const uint64_t unchanged = layouts();
    struct Step {
        const char* what;
        std::function<void()> act;
        uint64_t rows;
        // A text and how many painted runs begin with it.
        const char* painted;
        size_t runs;
    };
    // The steps run in this order on one pane, and each starts from what the last one left. That
    // is why the later ones look for "Red Boats rocked". They change the pane or the view without
    // drawing, so the frame measured is the first after the change.
    const std::vector<Step> steps = {
        {"nothing", [] {}, 0, "Boats rocked", 1},
        {"the caret moved from one paragraph to another",
         [&] {
             // Two rows change their look: paragraph 5 loses the caret's band and paragraph 9
             // gains it.
             view_->update(app(), [](DocumentView& view, auto& cx) {
                 ASSERT_TRUE(view.move_caret_to_node(id(9), cx));
             });
         },
         2, "Boats rocked", 1},
        {"the paragraph typed into",
         [&] {
             view_->update(app(), [](DocumentView& view, auto& cx) {
                 // One row only, since paragraph 9 is not the first item of a list and no other
                 // row repeats its text.
                 view.insert_text(view.caret_offset(), view.caret_offset(), "Red ");
                 view.refresh(cx);
             });
         },
         1, "Red Boats rocked", 1},
        {"a row selected in the unfocused pane",
         [&] {
             // Selecting costs no layout while the focus is elsewhere, and the next step, which
             // only moves the focus, costs one row. The selection therefore shows in the row's
             // look only while the pane has the focus.
             pane_->update(app(), [](Outline& pane, auto& cx) { pane.select_row(row_id("block-", 7), cx); });
         },
         0, "Red Boats rocked", 1},
        {"the pane focused with the row selected", [&] { pane().focus_handle().focus(window().focus()); },
         1, "Red Boats rocked", 1},
        // The rows below it move up as they were.
        {"the selected heading closed",
         [&] { pane_->update(app(), [](Outline& pane, auto& cx) { pane.set_open(row_id("block-", 7), false, cx); }); },
         1, "Red Boats rocked", 0},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(layouts(), unchanged + step.rows) << step.what;
        EXPECT_EQ(painted_starting(window(), step.painted).size(), step.runs) << step.what;
    }
    // Closing heading 7 hid six rows, so "Departure" went from index 9 to index 3. It must still
    // be painted once, although the count above shows that it was not laid out again.
    EXPECT_EQ(painted_starting(window(), "Departure").size(), 1u);
}

// A drawn row keeps the key made from its texts until they change: each way they change draws
// the new texts, and never a kept row's old ones.
TEST_F(OutlineTest, ADrawnRowFollowsEveryChangeOfItsTexts) {
    open(sample_document());
    // Types at an offset counted from the start of the node's text, so 0 puts the text in front
    // and 4 puts it after "rope".
    const auto type = [&](uint64_t node, size_t at, std::string_view text) {
        act_in_view([&](DocumentView& view, auto& cx) {
            ASSERT_TRUE(view.move_caret_to_node(id(node), cx));
            view.insert_text(view.caret_offset() + at, view.caret_offset() + at, text);
            view.refresh(cx);
        });
    };
    // A document given here is shown in place of the present one, and null goes back to the
    // present. The view's own text is left alone, which is why "Red Boats rocked" returns in the
    // last step.
    const auto show = [&](std::shared_ptr<const core::Document> past) {
        act([&](Outline& pane, auto& cx) { pane.take_projection(std::move(past), cx); });
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        // A text and how many painted runs begin with it.
        const char* painted;
        // For "ropes" this is 2: the item's own row and the list row above it. A list row that
        // kept its old text would leave 1.
        size_t runs;
    };
    const std::vector<Step> steps = {
        {"nothing", [] {}, "Boats rocked", 1},
        {"the paragraph typed into", [&] { type(9, 0, "Red "); }, "Red Boats rocked", 1},
        // The list row reads its first item.
        {"the list's first item typed into", [&] { type(14, 4, "s"); }, "ropes", 2},
        {"rows made anew at a past version",
         [&] { show(std::make_shared<const core::Document>(sample_document())); }, "Boats rocked",
         1},
        {"rows made anew back at the present", [&] { show(nullptr); }, "Red Boats rocked", 1},
    };
    for (const Step& step : steps) {
        step.act();
        EXPECT_EQ(painted_starting(window(), step.painted).size(), step.runs) << step.what;
    }
}

// Every kept row is drawn again when the theme it is drawn with changes.
TEST_F(OutlineTest, EachChangeOfTheThemeDrawsEveryShownRowAgain) {
    open(sample_document());
    const uint64_t shown = shown_ids().size();
    // The change runs between the two readings, so layouts it causes by itself count along with
    // those of the frame drawn after it.
    const auto layouts = [&](const std::function<void()>& change) {
        const uint64_t before = window().layout_computations();
        change();
        window().draw();
        return window().layout_computations() - before;
    };
    // The first frame lays out anew the rows that the opening one drew before the tree knew its
    // width.
    layouts([] {});
    // Taken from the second frame, when the rows are settled. Measured on the first, it would
    // include rows laid out for the new width and the sums below would not hold.
    const uint64_t unchanged = layouts([] {});
    // The change is captured by copy because the returned function runs later from the list, when
    // the argument that the reference stood for is gone.
    const auto edit = [&](const std::function<void(ui::Theme&)>& change) {
        return [this, change] { ui::update_theme(app(), change); };
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"the pane's text colour", edit([](ui::Theme& theme) {
             theme.colors.sidebar_foreground = {0.5f, 0.5f, 0.2f, 1};
         })},
        {"the focus ring's colour", edit([](ui::Theme& theme) {
             theme.colors.ring = {0.1f, 0.9f, 0.5f, 1};
         })},
        {"the font", edit([](ui::Theme& theme) { theme.font_family += " Wide"; })},
        {"dark", [this] { ASSERT_TRUE(ui::switch_theme_mode(app(), ui::ThemeMode::dark)); }},
    };
    for (const auto& [what, change] : changes) {
        // All ten shown rows are laid out again, even for the focus ring's colour, which no row
        // needs to be showing at the time.
        EXPECT_EQ(layouts(change), unchanged + shown) << what;
        // A second frame without a change must be back at the plain cost. This catches rows that
        // take the new theme but are then laid out again in every frame.
        EXPECT_EQ(layouts([] {}), unchanged) << what << ", then nothing";
    }
}

TEST_F(OutlineTest, APressOnTheChevronClosesAndOpensTheRowWithoutMovingTheCaret) {
    open(sample_document());
    // The caret is put in the last list item, far from the row to be pressed. The check that it is
    // above 0 matters: at 0, a press that sent it to the start of the document would go unnoticed.
    act_in_view([](DocumentView& view, auto& cx) { ASSERT_TRUE(view.move_caret_to_node(id(18), cx)); });
    const uint64_t caret = view_->read(app()).caret_offset();
    ASSERT_GT(caret, 0u);
    auto press = [&](std::string_view name) {
        const ui::AccessNode* chevron =
            ui::find_accessible(window().access_tree(), ui::AccessRole::button, name);
        ASSERT_NE(chevron, nullptr) << name;
        click({chevron->bounds.left() + 8, chevron->bounds.top() + 8});
        window().draw();
    };
    press("Collapse");  // the first row's, "Arrival"
    EXPECT_THAT(shown_ids(), ElementsAre(row_id("block-", 3), row_id("block-", 20)));
    // Only one "Expand" is left to find: "Departure" has no children and so no chevron, and the
    // closed paragraph 9 is hidden. Opening "Arrival" brings back all ten rows because the rows
    // inside it kept their flags.
    press("Expand");
    EXPECT_EQ(shown_ids().size(), 10u);
    EXPECT_EQ(view_->read(app()).caret_offset(), caret);
}

TEST_F(OutlineTest, KeysStopAtTheFirstAndLastRows) {
    open(sample_document());
    const size_t last = shown_ids().size() - 1;
    // With nothing selected either key selects the first row.
    act([](Outline& pane, auto& cx) { pane.select_up(cx); });
    EXPECT_EQ(selected(), 0u);
    act([](Outline& pane, auto& cx) { pane.select_up(cx); });
    EXPECT_EQ(selected(), 0u) << "up on the first row";
    // From row 0, nine steps reach the last row. The loop makes twelve, so the last three must
    // leave the selection where it is.
    act([&](Outline& pane, auto& cx) {
        for (size_t i = 0; i < last + 3; ++i) pane.select_down(cx);
    });
    EXPECT_EQ(selected(), last) << "down past the last row";
    act([](Outline& pane, auto& cx) { pane.select_right(cx); });
    EXPECT_EQ(selected(), last) << "right on a heading without children";
    act([](Outline& pane, auto& cx) { pane.select_left(cx); });
    EXPECT_EQ(selected(), last) << "left on a closed top-level heading";
}

TEST_F(OutlineTest, LeftAndRightCloseOpenAndWalkTheTree) {
    open(sample_document());
    act([](Outline& pane, auto& cx) {
        pane.select_row(row_id("block-", 7), cx);
        pane.select_left(cx);
    });
    EXPECT_FALSE(pane().is_open(*pane().row_by_id(row_id("block-", 7))));
    EXPECT_EQ(shown_ids()[*selected()], row_id("block-", 7)) << "closing keeps the selection";
    act([](Outline& pane, auto& cx) { pane.select_left(cx); });
    EXPECT_EQ(shown_ids()[*selected()], row_id("block-", 3)) << "then goes to the parent";
    // The selection is on heading 3, and with heading 7 closed the rows are 3, 5, 7 and 20. Two
    // steps down reach heading 7, where the right key opens it and does not yet move.
    act([](Outline& pane, auto& cx) {
        pane.select_down(cx);
        pane.select_down(cx);
        pane.select_right(cx);
    });
    EXPECT_TRUE(pane().is_open(*pane().row_by_id(row_id("block-", 7))));
    act([](Outline& pane, auto& cx) { pane.select_right(cx); });
    EXPECT_EQ(shown_ids()[*selected()], row_id("block-", 9)) << "then its first child";
}

// The drawn chevrons follow every way a row opens, closes, gains or loses rows: the pane keeps
// its rows' open flags between frames rather than asking for each row in every frame.
TEST_F(OutlineTest, DrawnChevronsFollowOpeningClosingAndEdits) {
    open(sample_document());
    const auto count_drawn = [&](std::string_view name) {
        size_t count = 0;
        // A lambda cannot name itself, so the walk is handed to itself as an argument. Its return
        // type has to be written out for the call inside its own body to compile.
        const auto walk = [&](const auto& self, const ui::AccessNode& node) -> void {
            if (node.accessible.role == ui::AccessRole::button && node.accessible.name == name) ++count;
            for (const ui::AccessNode& child : node.children) self(self, child);
        };
        walk(walk, window().access_tree());
        return count;
    };
    const auto type_into = [&](uint64_t node, std::string_view typed) {
        act_in_view([&](DocumentView& view, auto& cx) {
            ASSERT_TRUE(view.move_caret_to_node(id(node), cx));
            view.insert_text(view.caret_offset(), view.caret_offset(), std::string(typed));
            view.refresh(cx);
        });
    };
    struct Step {
        const char* what;
        std::function<void()> act;
        size_t collapse;
        size_t expand;
    };
    // As opened, the five "Collapse" chevrons belong to 3, 7, list 13, item 14 and list 15, and
    // the "Expand" to paragraph 9. Closing heading 7 hides all but its own and that of heading 3,
    // which makes 1 and 1.
    const std::vector<Step> steps = {
        {"drawn as opened", [] {}, 5, 1},
        {"a heading closed by its id",
         [&] { act([](Outline& pane, auto& cx) { pane.set_open(row_id("block-", 7), false, cx); }); }, 1, 1},
        {"the closed heading's text typed into", [&] { type_into(7, "Quiet "); }, 1, 1},
        {"the closed heading opened by the keys",
         [&] {
             act([](Outline& pane, auto& cx) {
                 pane.select_row(row_id("block-", 7), cx);
                 pane.select_right(cx);
             });
         },
         5, 1},
        {"the heading closed through the tree list",
         [&] {
             // The tree list goes by index among the shown rows: 0 is heading 3, 1 is paragraph 5
             // and 2 is heading 7. This does not pass through the pane's set_open(), yet the
             // pane's flags must follow.
             pane().tree().update(app(), [](ui::TreeState& tree, auto& cx) { tree.set_expanded(2, false, cx); });
             window().draw();
         },
         1, 1},
        {"the heading opened again by its id",
         [&] { act([](Outline& pane, auto& cx) { pane.set_open(row_id("block-", 7), true, cx); }); }, 5, 1},
        {"a heading split in two",
         [&] {
             act_in_view([](DocumentView& view, auto& cx) {
                 ASSERT_TRUE(view.move_caret_to_node(id(3), cx));
                 // Three letters into "Arrival". The split leaves the counts at 5 and 1, so of the
                 // two halves only one has a chevron.
                 view.move_caret_to(view.caret_offset() + 3, false, false, false, cx);
                 view.paragraph_break(cx);
             });
         },
         5, 1},
        {"everything closed", [&] { act([](Outline& pane, auto& cx) { pane.collapse_all(cx); }); }, 1, 1},
    };
    for (const Step& step : steps) {
        step.act();
        window().draw();
        // open_rows() has its flags in the order of rows(), and both include hidden rows. A stale
        // flag on a hidden row would pass the chevron counts below, so it is looked for here.
        for (size_t at = 0; at < pane().rows()->size(); ++at)
            EXPECT_EQ(pane().open_rows().at(at), pane().is_open((*pane().rows())[at])) << step.what;
        EXPECT_EQ(count_drawn("Collapse"), step.collapse) << step.what;
        EXPECT_EQ(count_drawn("Expand"), step.expand) << step.what;
    }
}

TEST_F(OutlineTest, CollapseAllKeepsTopHeadingsAndMovesTheSelectionOut) {
    open(sample_document());
    act([](Outline& pane, auto& cx) {
        pane.select_row(row_id("block-", 16), cx);
        pane.collapse_all(cx);
    });
    EXPECT_THAT(shown_ids(), ElementsAre(row_id("block-", 3), row_id("block-", 5),
                                         row_id("block-", 7), row_id("block-", 20)));
    // Item 16 is hidden now, as are the lists and the item around it. The selection moves to the
    // nearest ancestor still shown, heading 7.
    EXPECT_EQ(shown_ids()[*selected()], row_id("block-", 7));
    act([](Outline& pane, auto& cx) { pane.expand_all(cx); });
    // Ten rows as first opened, and three more from paragraph 9: the choice point and its two
    // takes.
    EXPECT_EQ(shown_ids().size(), 13u) << "choice points and takes open too";
}

}  // namespace PENLOFT_FILE_LOCAL
}  // namespace penloft::app::outline::testing
